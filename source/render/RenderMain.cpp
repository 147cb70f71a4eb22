// korvale-zizozevizuzu-render: plays a MIDI file through the sample player and
// writes the sound to a WAV or FLAC file, with no display and no audio device.
#include "AudioFileOutput.h"
#include "MidiScore.h"
#include "OfflineRender.h"
#include "RenderOptions.h"
#include "RenderSetup.h"
#include "engine/samples/SampleList.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace
{
    // Prefix of every error, warning and summary line written to standard error.
    constexpr const char* programName = "korvale-zizozevizuzu-render";

    enum ExitCode
    {
        rendered = 0,
        // Returned for arguments that cannot be parsed and for a --set the processor rejects.
        badUsage = 2,
        // Returned for any input that cannot be read or output that cannot be written.
        unreadableOrUnwritable = 3,
        interrupted = 130 // as a shell reports a program stopped by Ctrl-C
    };

    // Set by SIGINT and SIGTERM: the render stops at the next block and the
    // unfinished file is removed, so no partial output is left behind.
    volatile std::sig_atomic_t stopRequested = 0;

    // Only sets the flag; the sink given to Play checks it before each block is written.
    extern "C" void RequestStop (int)
    {
        stopRequested = 1;
    }

    int Fail (ExitCode code, const juce::String& message)
    {
        std::cerr << programName << ": " << message << "\n";

        // Only usage errors also print the usage text.
        if (code == badUsage)
            std::cerr << RenderOptions::Usage();

        return code;
    }

    int FailOnFile (const juce::String& path, const juce::String& reason)
    {
        std::cerr << programName << ": " << path << ": " << reason << "\n";
        return unreadableOrUnwritable;
    }

    /** A bar on the terminal, shown once a render has taken more than a moment. */
    class ProgressBar
    {
    public:
        // Drawn only when standard error is a terminal, so redirected output gets no carriage
        // returns.
        explicit ProgressBar (bool wanted) : shown (wanted && isatty (STDERR_FILENO) != 0) {}

        void Update (double share)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            // Nothing is drawn in the first 300 ms, then at most once every 100 ms; at a share of
            // 0.5 the bar holds 20 '#' and 20 '.' and reads 50%.
            if (! shown || now - started < momentMilliseconds || now - lastDrawn < redrawMilliseconds)
                return;

            lastDrawn = now;
            const auto filled = juce::roundToInt (share * width);
            std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
                      << juce::roundToInt (share * 100.0) << "%" << std::flush;
            drawn = true;
        }

        void Clear()
        {
            // Blanks width + 8 characters, more than the 47 the widest bar takes: 40 cells, two
            // brackets, a space and "100%".
            if (drawn)
                std::cerr << "\r" << std::string (width + 8, ' ') << "\r" << std::flush;
        }

    private:
        static constexpr int width = 40;
        static constexpr double momentMilliseconds = 300.0;
        static constexpr double redrawMilliseconds = 100.0;

        const bool shown;
        const double started = juce::Time::getMillisecondCounterHiRes();
        double lastDrawn = 0.0;
        bool drawn = false;
    };

    juce::String Summary (const juce::String& output, const OfflineRender::Result& result, double sampleRate, double elapsedSeconds)
    {
        const auto seconds = (double) result.frames / sampleRate;
        // A peak of 0.5 prints as -6.0 dBFS; a peak of 0 has no logarithm and prints as -inf.
        const auto peak = result.peak > 0.0f ? juce::String (20.0 * std::log10 (result.peak), 1) + " dBFS" : juce::String ("-inf dBFS");
        // 60 s of sound rendered in 2 s prints as 30.0x real time.
        const auto speed = elapsedSeconds > 0.0 ? juce::String (seconds / elapsedSeconds, 1) + "x real time" : juce::String ("instant");

        return output + ": " + juce::String (seconds, 3) + " s, peak " + peak + ", "
               + juce::String (result.notesPlayed) + " notes played, " + juce::String (result.notesSkipped) + " skipped by probability, "
               + speed + (result.cutAtLimit ? " (stopped at the limit: a note was still sounding)" : "");
    }

    /** The state or the sample files, then the settings, the way the files meet the keys and
        the seed; the exit code when one fails. */
    std::optional<int> GiveSound (KorvaleZizozeVizuzuAudioProcessor& processor, const RenderOptions& options)
    {
        // A state file takes precedence; sample paths are used only when no state path is given.
        if (options.statePath.isNotEmpty())
        {
            const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.statePath);

            if (const auto problem = render_setup::RestoreStateFile (processor, stateFile))
                return FailOnFile (options.statePath, *problem);
        }
        else if (! options.samplePaths.isEmpty())
        {
            render_setup::ListSampleFiles (processor, options.samplePaths);
        }

        // Settings are applied after the state, so they override the values it restored.
        for (const auto& [id, value] : options.settings)
            if (const auto problem = render_setup::SetParameter (processor, id, value))
                return Fail (badUsage, "--set " + id + "=" + value + ": " + *problem);

        if (options.keyMode)
            processor.SetKeyMode (*options.keyMode);

        if (options.seed)
            processor.randomDraws.Seed (*options.seed);

        return {};
    }

    /** After the preparation has loaded the list: a file that gave no sound is named, and the render goes on. */
    void WarnAboutMissingFiles (KorvaleZizozeVizuzuAudioProcessor& processor)
    {
        const auto list = processor.properties.Get (KorvaleZizozeVizuzuAudioProcessor::fileListKey);

        for (const auto& missing : sample_list::MissingFiles (list, sample_list::LoadedSoundNames (processor.synth), processor.GetKeyMode()))
            std::cerr << programName << ": warning: " << missing.path << ": cannot be read as audio; its notes stay silent\n";
    }

    int Render (const RenderOptions& options)
    {
        // Paths are relative to the working directory; the MIDI file is read before anything else,
        // so a bad file fails before samples are loaded.
        const auto midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.midiPath);
        juce::FileInputStream midiInput (midiFile);

        if (midiFile.isDirectory() || midiInput.failedToOpen())
            return FailOnFile (options.midiPath, midiFile.isDirectory() ? "is a folder" : midiInput.getStatus().getErrorMessage());

        // Event frames are computed at the output rate, the same rate the processor is prepared
        // with.
        auto reading = MidiScore::Read (midiInput, options.sampleRate);

        if (const auto* problem = std::get_if<juce::String> (&reading))
            return FailOnFile (options.midiPath, *problem);

        const auto& score = std::get<MidiScore> (reading);
        KorvaleZizozeVizuzuAudioProcessor processor;

        if (const auto failure = GiveSound (processor, options))
            return *failure;

        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.outputPath);
        // The output is opened before preparation, so an unwritable target fails before the
        // samples are loaded.
        auto opening = AudioFileOutput::Open (target, { options.sampleRate, options.bitsPerSample, options.WritesFlac() });

        if (const auto* problem = std::get_if<juce::String> (&opening))
            return FailOnFile (options.outputPath, *problem);

        auto& output = *std::get<std::unique_ptr<AudioFileOutput>> (opening);
        const OfflineRender::Settings settings { options.sampleRate, options.blockSize };
        // Preparation loads the sample list, which is why the missing files can only be checked
        // after it.
        OfflineRender::Prepare (processor, settings);

        WarnAboutMissingFiles (processor);

        ProgressBar bar (! options.quiet);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The sink refuses once a stop is requested, so Play returns nothing and the temporary
        // file is never committed.
        const auto result = OfflineRender::Play (
            processor, score, settings,
            [&output] (const juce::AudioBuffer<float>& audio, int numFrames) { return stopRequested == 0 && output.Write (audio, numFrames); },
            [&bar] (double share) { bar.Update (share); });
        const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        bar.Clear();

        // Tells an interrupted render from a failed write, as both make Play return nothing.
        if (! result && stopRequested != 0)
        {
            std::cerr << programName << ": interrupted; " << options.outputPath << " was not written\n";
            return interrupted;
        }

        if (! result)
            return FailOnFile (options.outputPath, "writing failed");

        // Early returns before this point destroy the output and its temporary file, leaving any
        // older target untouched.
        if (const auto problem = output.Commit())
            return FailOnFile (options.outputPath, *problem);

        if (! options.quiet)
            std::cerr << Summary (options.outputPath, *result, options.sampleRate, elapsedSeconds) << "\n";

        return rendered;
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    // argv[0] is skipped; each argument is read as UTF-8.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto [options, problem] = RenderOptions::Parse (arguments);

    if (! options)
        return Fail (badUsage, problem);

    // Help goes to standard output and exits with success, without rendering.
    if (options->helpWanted)
    {
        std::cout << RenderOptions::Usage();
        return rendered;
    }

    // The handlers are installed only after parsing, just before the render starts.
    std::signal (SIGINT, RequestStop);
    std::signal (SIGTERM, RequestStop);

    // JUCE's message machinery, which the processor's parameters expect; it opens no display.
    const juce::ScopedJuceInitialiser_GUI juce;
    return Render (*options);
}
