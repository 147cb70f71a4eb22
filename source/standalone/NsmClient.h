#pragma once

#include <juce_events/juce_events.h>

#include <lo/lo.h>

#include <memory>

/** The client side of the Non/New Session Manager protocol (NSM API 1.x, OSC through
    liblo), for a program that a session manager starts, opens, saves and stops.

    Messages are read on the message thread (a timer polls the socket), so the
    session's handlers run there, and every message and reply leaves from the one
    socket the announce was sent from: the manager tells its clients apart by it.
*/
class NsmClient : private juce::Timer
{
public:
    /** The protocol's error codes that a client sends. */
    enum ErrorCode
    {
        errorGeneral = -1,
        errorNoSessionOpen = -6,
        errorBadProject = -9,
        errorCreateFailed = -10
    };

    /** What an open or a save came to: code 0 and a message, or an error code and its reason. */
    struct Outcome
    {
        int code = 0;
        juce::String message;
    };

    /** What the program does when the manager asks. */
    class Session
    {
    public:
        virtual ~Session() = default;

        /** Opens (or creates) the project at this path; the client ID names the program's JACK client. */
        virtual Outcome Open (const juce::String& path, const juce::String& displayName, const juce::String& clientId) = 0;

        /** Writes the project where it was opened. */
        virtual Outcome Save() = 0;

        /** Shows or hides the window. */
        virtual void ShowGui (bool shouldBeShown) = 0;

        /** The manager refused the announce: the program goes on without session management. */
        virtual void AnnounceRefused (const juce::String& reason) = 0;
    };

    /** A client of the manager that NSM_URL names, or nothing when the variable is unset or unusable. */
    static std::unique_ptr<NsmClient> FromEnvironment (Session& session);

    ~NsmClient() override;

    /** Introduces the program to the manager, which answers with an open. */
    void Announce (const juce::String& applicationName, const juce::String& capabilities, const juce::String& executableName);

    /** Tells the manager whether the window is shown. */
    void ReportGuiShown (bool isShown);

private:
    NsmClient (lo_address managerAddress, lo_server socket, Session& session);

    void timerCallback() override;
    void Reply (const char* path, const Outcome& outcome);

    static int HandleOpen (const char*, const char*, lo_arg**, int, lo_message, void* client);
    static int HandleSave (const char*, const char*, lo_arg**, int, lo_message, void* client);
    static int HandleShowGui (const char*, const char*, lo_arg**, int, lo_message, void* client);
    static int HandleHideGui (const char*, const char*, lo_arg**, int, lo_message, void* client);
    static int HandleAnnounceError (const char*, const char*, lo_arg**, int, lo_message, void* client);

    lo_address manager;
    lo_server server;
    Session& session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NsmClient)
};
