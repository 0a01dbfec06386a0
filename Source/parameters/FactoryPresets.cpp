#include "FactoryPresets.h"

// clang-format off
// channel (pair index), drive (dB), type (S N A W T), noise (%), output (dB), oversample (OFF 2x 4x 8x 16x), mix (%)
const std::array<FactoryPreset, 8> factoryPresets { {
    { "Clean Channel",   "Every setting at its default: the channel's own colour and nothing more.",
      { 0,  0.0f,  0,  0.0f,  0.0f, 0, 100.0f } },
    { "Vocal Presence",  "A light push into the N console's uneven curve, for a voice that sits forward.",
      { 2,  3.0f,  1,  0.0f, -1.0f, 1, 100.0f } },
    { "Drum Bus Punch",  "The A console driven hard and blended back, for a kit with more body.",
      { 8,  8.0f,  2,  0.0f, -4.0f, 2,  70.0f } },
    { "Bass Weight",     "The W console's bands with a firm drive, for bass that holds its place.",
      { 4,  6.0f,  3,  0.0f, -3.0f, 2, 100.0f } },
    { "Mix Bus Glue",    "Gentle S console drive across the whole mix, oversampled.",
      { 0,  2.0f,  0,  0.0f, -1.0f, 2, 100.0f } },
    { "Acoustic Air",    "The T console barely driven: clean until the peaks, for guitars and pianos.",
      { 12, 1.5f,  4,  0.0f, -0.5f, 1, 100.0f } },
    { "Parallel Crunch", "Full drive on the T console, mixed low under the dry signal.",
      { 16, 12.0f, 4,  0.0f, -8.0f, 3,  30.0f } },
    { "Vintage Hiss",    "The N console with its noise floor up, for an older record's air.",
      { 6,  4.0f,  1, 20.0f, -2.0f, 1, 100.0f } },
} };
// clang-format on
