#pragma once

#include <juce_core/juce_core.h>

/** The bash completion of morvane-render's options and their values, written from the
    option table so that it follows every option the tool takes. */
namespace BashCompletion
{
/** The completion script, for /usr/share/bash-completion/completions/morvane-render. */
juce::String script();
}
