#include "NsmClient.h"
#include "SessionFile.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>

namespace juce
{
// The program's own arguments as main() received them; the manager wants argv[0].
extern const char* const* juce_argv;
} // namespace juce

namespace
{
// Read by the JACK device when it opens its client (JUCE_JACK_CLIENT_NAME in CMakeLists.txt).
constexpr const char* jackClientNameVariable = "KORVALE_JACK_CLIENT_NAME";

/** JUCE's window for a standalone plug-in, whose close button may do something else than quit. */
class ProgramWindow final : public juce::StandaloneFilterWindow
{
public:
    ProgramWindow (const juce::String& title, std::unique_ptr<juce::StandalonePluginHolder> holder, std::function<void()> closeAction)
        : StandaloneFilterWindow (title,
                                  juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                  std::move (holder))
        , onClose (std::move (closeAction))
    {
    }

    void closeButtonPressed() override
    {
        if (onClose != nullptr)
            onClose();
        else
            StandaloneFilterWindow::closeButtonPressed();
    }

private:
    std::function<void()> onClose;
};

/** A session manager restores JACK connections, so a session without saved devices plays
    through JACK when a server runs, and through the system's first device type otherwise. */
void OpenDefaultDeviceIfNoneIsOpen (juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr)
        return;

    if (auto* const type = devices.getCurrentDeviceTypeObject())
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];

        if (setup.outputDeviceName.isNotEmpty())
            devices.setAudioDeviceSetup (setup, true);
    }

    if (devices.getCurrentAudioDevice() == nullptr)
        if (auto* const firstType = devices.getAvailableDeviceTypes().getFirst())
            devices.setCurrentAudioDeviceType (firstType->getTypeName(), true);
}

std::unique_ptr<juce::XmlElement> JackDeviceSetup()
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    return setup;
}
} // namespace

/** The standalone program: JUCE's standalone window and plug-in holder, with the user's
    settings file, or under a session manager (NSM_URL set) with the session's. */
class StandaloneApp final : public juce::JUCEApplication,
                            private NsmClient::Session
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        sessionManager = NsmClient::FromEnvironment (*this);

        if (sessionManager == nullptr)
        {
            StartWithUserSettings();
            return;
        }

        // Nothing opens (no devices, no JACK client, no window) until the manager's open names the session.
        sessionManager->Announce (getApplicationName(), ":optional-gui:", juce::juce_argv[0]);
        sessionManager->ReportGuiShown (false);
    }

    void shutdown() override
    {
        window = nullptr;
        holderWithoutWindow = nullptr;
        sessionManager = nullptr;
        userSettings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // A session manager stops its clients with SIGTERM after asking for a save when the
        // session is kept; when it is abandoned, the last save must stay as it was.
        if (sessionManager != nullptr)
        {
            quit();
            return;
        }

        if (auto* const holder = Holder())
            holder->savePluginState();

        // Open dialogs and menus are closed first; the quit is asked for again once they are gone.
        if (! juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            quit();
        else
            juce::Timer::callAfterDelay (100, [this] { systemRequestedQuit(); });
    }

private:
    void StartWithUserSettings()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        userSettings.setStorageParameters (options);

        Start (userSettings.getUserSettings(), true, nullptr);
    }

    void Start (juce::PropertySet* settings, bool showWindow, std::function<void()> closeAction)
    {
        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            holderWithoutWindow = std::move (holder);
            return;
        }

        window = std::make_unique<ProgramWindow> (getApplicationName(), std::move (holder), std::move (closeAction));
        window->setVisible (showWindow);
    }

    juce::StandalonePluginHolder* Holder() const
    {
        return window != nullptr ? window->pluginHolder.get() : holderWithoutWindow.get();
    }

    bool IsGuiShown() const { return window != nullptr && window->isVisible(); }

    NsmClient::Outcome Open (const juce::String& path, const juce::String&, const juce::String& clientId) override
    {
        if (Holder() != nullptr)
            return { NsmClient::errorGeneral, "This program opens one session per run" };

        SessionFile file (path);

        if (file.GetFile().exists())
        {
            if (! file.ReadInto (sessionSettings))
                return { NsmClient::errorBadProject, "Not a settings file: " + file.GetFile().getFullPathName() };
        }
        else
        {
            sessionSettings.setValue ("audioSetup", JackDeviceSetup().get());

            if (! file.Write (sessionSettings))
                return { NsmClient::errorCreateFailed, "Cannot create " + file.GetFile().getFullPathName() };
        }

        sessionFile = std::make_unique<SessionFile> (file);
        setenv (jackClientNameVariable, clientId.toRawUTF8(), 1);

        // Under a session manager the window's close button hides it, as the manager's own button does.
        Start (&sessionSettings, sessionSettings.getBoolValue ("windowVisible", true), [this] { ShowGui (false); });
        OpenDefaultDeviceIfNoneIsOpen (Holder()->deviceManager);
        sessionManager->ReportGuiShown (IsGuiShown());

        return { 0, "Opened " + file.GetFile().getFullPathName() };
    }

    NsmClient::Outcome Save() override
    {
        auto* const holder = Holder();

        if (holder == nullptr || sessionFile == nullptr)
            return { NsmClient::errorNoSessionOpen, "No session has been opened" };

        holder->savePluginState();
        holder->saveAudioDeviceState();

        if (window != nullptr)
        {
            sessionSettings.setValue ("windowX", window->getX());
            sessionSettings.setValue ("windowY", window->getY());
            sessionSettings.setValue ("windowVisible", window->isVisible());
        }

        if (! sessionFile->Write (sessionSettings))
            return { NsmClient::errorGeneral, "Cannot write " + sessionFile->GetFile().getFullPathName() };

        return { 0, "Saved" };
    }

    void ShowGui (bool shouldBeShown) override
    {
        if (window != nullptr)
        {
            window->setVisible (shouldBeShown);

            if (shouldBeShown)
                window->toFront (true);
        }

        sessionManager->ReportGuiShown (IsGuiShown());
    }

    void AnnounceRefused (const juce::String& reason) override
    {
        // Called from within the client's message handling: it is let go of afterwards.
        juce::Logger::writeToLog ("The session manager refused the announce: " + reason);
        juce::MessageManager::callAsync ([this]
        {
            if (sessionManager == nullptr || Holder() != nullptr)
                return;

            sessionManager = nullptr;
            StartWithUserSettings();
        });
    }

    juce::ApplicationProperties userSettings;
    juce::PropertySet sessionSettings;
    std::unique_ptr<SessionFile> sessionFile;
    std::unique_ptr<NsmClient> sessionManager;
    std::unique_ptr<ProgramWindow> window;
    std::unique_ptr<juce::StandalonePluginHolder> holderWithoutWindow;
};

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
