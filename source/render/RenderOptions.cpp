/*
 * Reads the renderer's command line into a RenderOptions value, and supplies the usage text shown
 * for --help and after a usage error. Parse walks the arguments once: flags set booleans, bare
 * words become sample paths, and each option that takes a value consumes the next argument and
 * checks it, using WholeNumber for the numeric ones. After the loop, rules that involve more than
 * one option are checked, such as the required paths, --state against sample files, and FLAC bit
 * depths. Every failure returns an empty optional together with a reason that can be printed.
 */
#include "RenderOptions.h"

#include "engine/samples/SampleList.h"

#include <limits>

namespace
{
    // These bounds serve as both the accepted range for --rate and --block and the figures quoted
    // in their error messages.
    constexpr double lowestRate = 8000.0;
    constexpr double highestRate = 768000.0;
    constexpr int largestBlock = 65536;

    /** A whole decimal number, all of the text, within the limits. */
    std::optional<juce::int64> WholeNumber (const juce::String& text, juce::int64 lowest, juce::int64 highest)
    {
        // A single leading minus is allowed, so "-" alone leaves no digits and is rejected, and a
        // leading "+" fails the digits-only test.
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        // Capping the text at 18 digits keeps every accepted value below the int64 limit of about
        // 9.22e18, so getLargeIntValue cannot overflow; "1e3", " 48000" and "48000.0" are all
        // refused.
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return {};

        const auto value = text.getLargeIntValue();
        // For example, "44100" with limits 8000 and 768000 yields 44100, while "4000" gives
        // nullopt.
        return value >= lowest && value <= highest ? std::optional<juce::int64> (value) : std::nullopt;
    }
} // namespace

bool RenderOptions::WritesFlac() const
{
    // Any case of the suffix counts, so "OUT.FLAC" also writes FLAC.
    return outputPath.endsWithIgnoreCase (".flac");
}

juce::String RenderOptions::Usage()
{
    return "usage: korvale-zizozevizuzu-render --midi IN.mid --out OUT.wav [--state FILE | SAMPLE...]\n"
           "                                   [--rate HZ] [--block N] [--seed N] [--set ID=VALUE]...\n"
           "                                   [--keys spread|turn|random|velocity] [--bits 16|24|32] [--quiet]\n"
           "Plays a MIDI file through Korvale ZizozeVizuzu and writes the sound to a WAV or FLAC file.\n"
           "  --midi IN.mid     Standard MIDI File (type 0 or 1) to play\n"
           "  --out OUT.wav     output file; FLAC when the name ends in .flac\n"
           "  --state FILE      a saved state, or a \"settings\" XML document\n"
           "  SAMPLE...         sample files, in this order, spread over the keyboard (or as --keys says)\n"
           "  --rate HZ         sample rate (default 48000)\n"
           "  --block N         block size (default 512)\n"
           "  --seed N          makes every random draw repeat for the same N\n"
           "  --set ID=VALUE    sets a parameter: a normalised number or its own text (\"250 ms\")\n"
           "  --keys WAY        how the files meet the keys, over the state's: spread (each file on its\n"
           "                    own notes), turn (every key plays them in turn), random (every key plays\n"
           "                    one at random), velocity (layers from soft to loud)\n"
           "  --bits 16|24|32   WAV: 16 or 24 bits, or 32-bit float (default); FLAC: 16 or 24 (default)\n"
           "  --quiet           no progress bar and no summary\n"
           "  --help            this text\n";
}

std::pair<std::optional<RenderOptions>, juce::String> RenderOptions::Parse (const juce::StringArray& arguments)
{
    RenderOptions options;
    // Each failure has the same shape: no options, and the reason as the second member.
    const auto fail = [] (const juce::String& reason) { return std::make_pair (std::optional<RenderOptions>(), reason); };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Help is only noted here; the loop goes on, so a later bad option still fails first.
        if (argument == "--help" || argument == "-h")
        {
            options.helpWanted = true;
            continue;
        }

        if (argument == "--quiet" || argument == "-q")
        {
            options.quiet = true;
            continue;
        }

        // Anything not starting with a dash is a sample path, and so is a lone "-".
        if (! argument.startsWith ("-") || argument == "-")
        {
            options.samplePaths.add (argument);
            continue;
        }

        static const juce::StringArray withValue { "--midi", "--out", "--state", "--rate", "--block", "--seed", "--set", "--keys", "--bits" };

        if (! withValue.contains (argument))
            return fail ("unknown option " + argument);

        if (i + 1 >= arguments.size())
            return fail (argument + " needs a value");

        // The next argument is taken whatever it looks like, so "--out -x.wav" sets the output to
        // "-x.wav".
        const auto value = arguments[++i];

        if (argument == "--midi")
            options.midiPath = value;
        else if (argument == "--out")
            options.outputPath = value;
        else if (argument == "--state")
            options.statePath = value;
        else if (argument == "--rate")
        {
            const auto rate = WholeNumber (value, (juce::int64) lowestRate, (juce::int64) highestRate);

            if (! rate)
                return fail ("--rate takes a whole number of hertz from 8000 to 768000, not " + value);

            options.sampleRate = (double) *rate;
        }
        else if (argument == "--block")
        {
            const auto block = WholeNumber (value, 1, largestBlock);

            if (! block)
                return fail ("--block takes a whole number from 1 to 65536, not " + value);

            options.blockSize = (int) *block;
        }
        else if (argument == "--seed")
        {
            // The full int64 range is passed, but the 18-digit cap in WholeNumber is the real
            // limit.
            const auto seed = WholeNumber (value, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max());

            if (! seed)
                return fail ("--seed takes a whole number, not " + value);

            // A negative seed converts modulo 2^64, so -1 becomes 18446744073709551615 and still
            // repeats for the same N.
            options.seed = (std::uint64_t) *seed;
        }
        else if (argument == "--set")
        {
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();

            // Both checks are needed: with no '=' at all, upToFirstOccurrenceOf returns the whole
            // text, so the id would not be empty.
            if (! value.containsChar ('=') || id.isEmpty())
                return fail ("--set takes ID=VALUE, not " + value);

            // Only the first '=' splits the pair, so "a=b=c" sets id "a" to "b=c"; repeated --set
            // options are kept in order, with duplicates included.
            options.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--keys")
        {
            const auto way = sample_list::KeyModeOf (value);

            // A result of spread for any word other than "spread" is treated as a word KeyModeOf
            // did not recognise.
            if (value != "spread" && way == KeyMode::spread)
                return fail ("--keys takes spread, turn, random or velocity, not " + value);

            options.keyMode = way;
        }
        else if (argument == "--bits")
        {
            if (value != "16" && value != "24" && value != "32")
                return fail ("--bits takes 16, 24 or 32, not " + value);

            options.bitsPerSample = value.getIntValue();
            options.bitsGiven = true;
        }
    }

    // With --help, the required paths and cross-option rules are not checked.
    if (options.helpWanted)
        return { options, {} };

    if (options.midiPath.isEmpty())
        return fail ("--midi is missing");

    if (options.outputPath.isEmpty())
        return fail ("--out is missing");

    if (options.statePath.isNotEmpty() && ! options.samplePaths.isEmpty())
        return fail ("give either --state or sample files, not both");

    // The default of 32 means 32-bit float for WAV, so FLAC refuses 32 only when it was asked for,
    // and otherwise falls back to 24.
    if (options.WritesFlac())
    {
        if (options.bitsPerSample == 32 && options.bitsGiven)
            return fail ("FLAC holds 16 or 24 bits");

        if (! options.bitsGiven)
            options.bitsPerSample = 24;
    }

    return { options, {} };
}
