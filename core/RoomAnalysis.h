#pragma once

#include "core/RoomTrackModel.h"

#include <utility>
#include <vector>

/** Small pure functions that turn measurements into what "The Room" shows and stores. None keeps
    state; any thread may call them (the capture controller and the room view do, on the message
    thread). */

/** Two tracks that mask each other. Lists are sorted by score, highest first. */
struct MaskingPair
{
    juce::int64 lomIdA = 0;  // the earlier track of the pair in the track list
    juce::int64 lomIdB = 0;  // the later one
    float lowHz = 0.0f;      // the band both tracks share
    float highHz = 0.0f;
    float score = 0.0f;      // 0..1
};

struct BalanceAndCorrelation
{
    float correlation = 1.0f;  // -1..1
    float balance = 0.0f;      // -1 (all left)..1 (all right)
    bool valid = false;        // the sums held enough energy for a result
};

/** True when a track still bears a name the DAW gave it: blank, "[n-]midi|audio[ n]" with an
    optional bracketed date stamp, or any name with a take stamp "[yyyy-mm-dd hhmmss]". Letter case
    is ignored in the first form. Runs in time linear in the name's length and constant stack. */
bool isDefaultTrackName (const juce::String& name);

/** The frequencies below which lowFraction and highFraction of the frequency-weighted energy lie
    (each point weighs frequency x weight). Only the shorter length of the two vectors counts;
    (0, 0) when there is no energy. */
std::pair<float, float> findEnergyBandEdges (const std::vector<double>& weights,
                                             const std::vector<float>& frequencies,
                                             double lowFraction,
                                             double highFraction);

/** The stretch of the stereo field a track covers, (left edge, right edge); not limited to -1..1. */
std::pair<float, float> getPanExtent (const RoomTrack& track);

/** Measured, with 0 < low < high. */
bool hasValidRange (const RoomTrack& track);

/** Pairs of tracks whose bands overlap, at similar levels and overlapping in the stereo field,
    with a score of at least the threshold; highest score first (equal scores in no defined order). */
std::vector<MaskingPair> findMaskingPairs (const std::vector<RoomTrack>& tracks, float threshold);

/** How wide a track sounds, 0 (a point) to 1, from its left/right correlation; 1 for every
    correlation of 0 or below, 0 for NaN. */
float stereoSpreadFromCorrelation (float correlation);

/** Balance and correlation from the sums of left squared, right squared and left x right over a
    capture. Not valid (the defaults) below 1e-9 of energy or when a sum is not finite. */
BalanceAndCorrelation computeBalanceAndCorrelation (double sumLeftSquared, double sumRightSquared, double sumLeftRight);
