// A small VST3 host: loads a bundle through its factory, creates and connects
// component and controller the way a DAW does, and drives them from one
// thread (restartComponent may come back on the plug-in's own thread). It can
// also show the plug-in's editor in an X11 window, as a Linux DAW does. Used
// by the sv_host console tool and by the host-level tests.
//
// One header per concern; this one brings them all:
//   vst3_common.h             SDK names, reference counting, text of SDK values
//   vst3_module.h             loading a bundle, its factory and classes
//   vst3_messages.h           IMessage, attribute lists, host application, connection proxy
//   vst3_component_handler.h  the handler's events and the PreSonus host context
//   vst3_params.h             parameter info and points, the state stream
//   vst3_process.h            buses, parameter queues, process settings and report
//   vst3_audio.h              audio buffers and WAV files
//   vst3_plugin.h             one plug-in instance (Loaded_Plugin)
//   vst3_run_loop.h           the UI run loop
//   vst3_view.h               the editor in an X11 window
#pragma once

#include "vst3_audio.h"
#include "vst3_common.h"
#include "vst3_component_handler.h"
#include "vst3_messages.h"
#include "vst3_module.h"
#include "vst3_params.h"
#include "vst3_plugin.h"
#include "vst3_process.h"
#include "vst3_run_loop.h"
#include "vst3_view.h"

// What the host's users ask the plug-in's controller for besides: the
// PreSonus gain reduction and the plug-in's own host-context interface.
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
#include <wrapper/Host_Context_Interface.h>

// Kept for the users that came to rely on them through this header.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>
