// The one definition of the PreSonus interface IDs and of our private
// controller interface, compiled into every binary that speaks them: the
// plug-in's core and the console host.
#include "wrapper/Host_Context_Interface.h"

#include <pluginterfaces/base/funknown.h>
#include <juce_audio_processors/format_types/pslextensions/ipslcontextinfo.h>
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>

namespace Presonus
{
DEF_CLASS_IID (IContextInfoProvider)
DEF_CLASS_IID (IContextInfoProvider2)
DEF_CLASS_IID (IContextInfoHandler)
DEF_CLASS_IID (IContextInfoHandler2)
DEF_CLASS_IID (IGainReductionInfo)
} // namespace Presonus

namespace Solvane
{
DEF_CLASS_IID (IHost_Context)
}
