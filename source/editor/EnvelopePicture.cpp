/*
 * Draws the output level over time of an envelope at two sets of ADSR times, the shortest and the
 * longest, as a filled band between them with a line for each, plus a legend, a decibel scale and
 * dashed time marks. Show traces both envelopes through Follow, holding each note for the same
 * time, and keeps the traces until the settings change. Follow steps a juce::CurveEnvelope at a
 * falling sample rate until the envelope falls silent within a fixed number of values. Draw
 * reduces each trace to its loudest decibel level per pixel column, using one time axis that ends
 * where the later voice falls silent.
 */
#include "EnvelopePicture.h"

#include "editor/StripStyle.h"
#include "engine/processor/EnvelopeTimes.h"
#include "engine/voice/SamplerLog.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Enough values for a smooth line at any width; a long envelope is stepped at a
    // lower rate until it fits, as the same envelope at that rate.
    constexpr int mostValues = 1 << 17;
    // Each failed attempt divides the rate by rateDivisor, giving 48000, 3000, 187.5, about 11.7
    // and then about 0.73 Hz; mostValues covers about 2.7 seconds at 48000 and about 43.7 seconds
    // at 3000.
    constexpr double firstRate = 48000.0;
    constexpr double rateDivisor = 16.0;
    constexpr int runLength = 256;

    // JUCE reads each value as ARGB, so the top byte is the opacity.
    const juce::Colour backdrop { 0xd0141414 };
    const juce::Colour gridColour { 0x30ffffff };
    const juce::Colour lineColour { 0xfff0f0f0 };
    const juce::Colour bandColour { 0x7050a0ff };
    const juce::Colour bandEdgeColour { 0xff70b0ff };
    const juce::Colour markColour { 0xa0ffc832 };


    // Zero output and anything quieter than the floor both come out as exactly silentDecibels.
    float Decibels (float output)
    {
        return std::max (EnvelopePicture::silentDecibels, juce::Decibels::gainToDecibels (output, EnvelopePicture::silentDecibels));
    }

    // The loudest output of a trace in each column of a picture `seconds` long; silent
    // decibels where the trace has ended.
    std::vector<float> Columns (const EnvelopePicture::Trace& trace, int numColumns, double seconds)
    {
        // Columns start one below silentDecibels, a level Decibels never returns, so Draw can tell
        // a column past the trace's end from a merely silent one.
        std::vector<float> columns ((size_t) numColumns, EnvelopePicture::silentDecibels - 1.0f);
        // For example, 2 seconds at 1/48000 seconds per value over 400 columns gives 240 values
        // per column, with column 0 covering values 0 to 239.
        const auto valuesPerColumn = seconds / trace.secondsPerValue / numColumns;

        for (int column = 0; column < numColumns; ++column)
        {
            const auto first = (size_t) (column * valuesPerColumn);
            // Every column takes at least one value, so when there are fewer values than columns,
            // neighbouring columns repeat a value instead of reading an empty range.
            const auto end = std::min (trace.values.size(), std::max (first + 1, (size_t) ((column + 1) * valuesPerColumn)));

            // Once one column starts past the last value, every later column does too, so they all
            // keep the ended marker.
            if (first >= trace.values.size())
                break;

            columns[(size_t) column] = Decibels (*std::max_element (trace.values.begin() + (std::ptrdiff_t) first, trace.values.begin() + (std::ptrdiff_t) end));
        }

        return columns;
    }

    juce::String Time (double seconds)
    {
        return juce::String (EnvelopeTimes::Text (seconds));
    }

    juce::String Span (double shortest, double longest)
    {
        // Two times within 0.05% of the longer one are shown as a single time rather than as a
        // range.
        return std::abs (longest - shortest) < 0.0005 * longest ? Time (shortest) : Time (shortest) + " to " + Time (longest);
    }
} // namespace

bool EnvelopePicture::Settings::operator== (const Settings& other) const noexcept
{
    // Times are compared exactly, so any change, however small, makes Show trace the envelopes
    // again.
    const auto same = [] (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b)
    {
        return juce::exactlyEqual (a.attack, b.attack) && juce::exactlyEqual (a.decay, b.decay)
               && juce::exactlyEqual (a.sustain, b.sustain) && juce::exactlyEqual (a.release, b.release);
    };

    return same (shortest, other.shortest) && same (longest, other.longest) && curveMode == other.curveMode;
}

double EnvelopePicture::HeldSeconds (const juce::ADSR::Parameters& times)
{
    // Holds the note long enough to reach full level and then three decay times; a 0.5 s decay
    // adds 1.5 s after the time to full level.
    return juce::CurveEnvelope::secondsToFullLevel (times.attack) + 3.0 * (double) times.decay;
}

EnvelopePicture::Trace EnvelopePicture::Follow (const juce::ADSR::Parameters& times, int curveMode, double heldSeconds)
{
    // The loop has no end test; each pass returns if the envelope ends within mostValues values
    // and otherwise tries again at the next lower rate.
    for (auto rate = firstRate;; rate /= rateDivisor)
    {
        Trace trace;
        trace.secondsPerValue = 1.0 / rate;
        trace.values.resize ((size_t) mostValues);
        // -1 means the note was never released, which happens when heldValues is at least
        // mostValues.
        trace.releaseStarts = -1.0;

        juce::CurveEnvelope envelope;
        envelope.setParameters (rate, times, curveMode);
        envelope.noteOn();
        // Rounded up, so the release begins on the first value at or after the held time.
        const auto heldValues = (int) std::ceil (heldSeconds * rate);

        // Where the voice ends the note: from then on it stays ended.
        const auto ended = [&envelope]
        {
            return envelope.getState() == juce::CurveEnvelope::idle || envelope.staysBelow (juce::SamplerVoiceLog::silentEnvelopeLevel);
        };

        // Renders one value and, if that value took the envelope out of its attack, records the
        // attack's end as the time just after it.
        const auto step = [&] (int i)
        {
            const auto wasAttacking = envelope.getState() == juce::CurveEnvelope::attack;
            trace.values[(size_t) i] = envelope.getNextSample();

            if (wasAttacking && envelope.getState() != juce::CurveEnvelope::attack)
                trace.attackEnds = (i + 1) / rate;
        };

        for (int done = 0; done < mostValues;)
        {
            // done can land exactly on heldValues because runEnd stops a run there while the note
            // is still held.
            if (done == heldValues)
            {
                envelope.noteOff();
                trace.releaseStarts = done / rate;
            }

            // Rendered a run at a time, as the voices render it. A run in which the attack
            // or the note ends is stepped again one value at a time, to find where.
            const auto runEnd = std::min ({ mostValues, done + runLength, done < heldValues ? heldValues : mostValues });
            // The copy lets a run be undone and replayed one value at a time.
            const auto beforeTheRun = envelope;
            const auto wasAttacking = envelope.getState() == juce::CurveEnvelope::attack;
            envelope.render (trace.values.data() + done, runEnd - done);

            // A run is kept only if the envelope has not ended and its attack did not finish
            // inside it, since either event needs its exact position.
            if (! ended() && (! wasAttacking || envelope.getState() == juce::CurveEnvelope::attack))
            {
                done = runEnd;
                continue;
            }

            // If only the attack ended in this run, stepping goes on to runEnd without returning
            // and rendering resumes in runs.
            envelope = beforeTheRun;

            for (; done < runEnd; ++done)
            {
                step (done);

                if (ended())
                {
                    trace.ends = (done + 1) / rate;
                    // Values past the end are dropped, so the trace's length matches where the
                    // voice ended.
                    trace.values.resize ((size_t) done + 1);
                    return trace;
                }
            }
        }

        // Below 1 Hz the unfinished trace is kept, and its end is taken as where its values stop.
        if (rate < 1.0)
        {
            trace.ends = mostValues / rate;
            return trace;
        }
    }
}

bool EnvelopePicture::Show (const Settings& settings)
{
    // Returns false when equal settings are already traced, so callers can repaint only on true.
    if (hasTraces && settings == shown)
        return false;

    shown = settings;
    hasTraces = true;
    // Both notes are released at the same moment, taken from the longest settings, so the band
    // compares the two envelopes over one note length.
    const auto held = HeldSeconds (settings.longest);
    shortest = Follow (settings.shortest, settings.curveMode, held);
    longest = Follow (settings.longest, settings.curveMode, held);
    return true;
}

void EnvelopePicture::Draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (backdrop);
    g.fillRoundedRectangle (area, 3.0f);

    auto inner = area.reduced (4.0f, 2.0f);
    g.setFont (juce::FontOptions (11.0f));
    g.setColour (strip_style::textColour);

    // The legend gives the shortest trace's attack and release times, and the end times of both
    // traces.
    const auto released = shortest.releaseStarts >= 0.0;
    auto legend = shown.curveName + strip_style::separator + "attack " + Time (shortest.attackEnds);

    if (released)
        legend << strip_style::separator << "release at " << Time (shortest.releaseStarts);

    legend << strip_style::separator << "silent after " << Span (shortest.ends, longest.ends);
    g.drawFittedText (legend, inner.removeFromTop (13.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);

    // Room for the scale's texts, which stand on its lines.
    inner.removeFromTop (6.0f);
    inner.removeFromBottom (5.0f);

    auto scale = inner.removeFromLeft (42.0f);
    const auto plot = inner;
    // The axis runs to the later end; the 1e-6 floor keeps toX from dividing by zero when both
    // traces end at once.
    const auto seconds = std::max ({ shortest.ends, longest.ends, 1.0e-6 });
    const auto toX = [&] (double time) { return plot.getX() + (float) (time / seconds) * plot.getWidth(); };
    // 0 dB sits at the top and silentDecibels at the bottom, linear in decibels between, so half
    // of silentDecibels lands half-way down.
    const auto toY = [&] (float decibels) { return plot.getY() + decibels / silentDecibels * plot.getHeight(); };

    for (const auto decibels : { 0.0f, -60.0f, -120.0f })
    {
        const auto y = toY (decibels);
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
        g.setColour (strip_style::textColour);
        g.drawText (juce::String ((int) decibels) + " dB", scale.withY (y - 6.0f).withHeight (12.0f), juce::Justification::centredLeft);
    }

    const auto numColumns = std::max (1, (int) plot.getWidth());
    const auto low = Columns (shortest, numColumns, seconds);
    const auto high = Columns (longest, numColumns, seconds);

    juce::Path band, shortLine, longLine;
    const auto columnX = [&] (int column) { return plot.getX() + (float) column + 0.5f; };
    // Clamping puts an ended column, marked below the floor, on the bottom edge instead of below
    // the plot.
    const auto bandTop = [&] (int column) { return toY (std::max (std::max (low[(size_t) column], high[(size_t) column]), silentDecibels)); };
    const auto bandFoot = [&] (int column) { return toY (std::max (std::min (low[(size_t) column], high[(size_t) column]), silentDecibels)); };

    // The outline runs left to right along the louder trace, then back right to left along the
    // quieter one, and closes.
    band.startNewSubPath (columnX (0), bandTop (0));

    for (int column = 1; column < numColumns; ++column)
        band.lineTo (columnX (column), bandTop (column));

    for (int column = numColumns; --column >= 0;)
        band.lineTo (columnX (column), bandFoot (column));

    band.closeSubPath();
    g.setColour (bandColour);
    g.fillPath (band);

    const auto addLine = [&] (juce::Path& line, const std::vector<float>& columns)
    {
        // Because Decibels never returns less than silentDecibels, only the ended marker stops
        // this loop, so each line stops where its trace ends.
        for (int column = 0; column < numColumns && columns[(size_t) column] >= silentDecibels; ++column)
        {
            const juce::Point<float> point { columnX (column), toY (columns[(size_t) column]) };

            if (column == 0)
                line.startNewSubPath (point);
            else
                line.lineTo (point);
        }
    };

    addLine (longLine, high);
    addLine (shortLine, low);
    g.setColour (bandEdgeColour);
    g.strokePath (longLine, juce::PathStrokeType (1.0f));
    g.setColour (lineColour);
    g.strokePath (shortLine, juce::PathStrokeType (1.5f));

    // The times: the attack's end, the note's release and where each voice ends.
    g.setColour (markColour);
    const float dashes[] { 2.0f, 2.0f };

    // A note that was never released passes -1 here, and the test below skips its mark.
    for (const auto time : { shortest.attackEnds, released ? shortest.releaseStarts : -1.0, shortest.ends, longest.ends })
        if (time >= 0.0)
            g.drawDashedLine ({ toX (time), plot.getY(), toX (time), plot.getBottom() }, dashes, 2, 1.0f);
}
