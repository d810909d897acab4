// The commands sv_host runs, one file a concern, and what several of them share.
#pragma once

#include "sv_host_options.h"
#include "vst3_host.h"

#include <memory>
#include <string>
#include <vector>

namespace sv_host
{
using namespace vst3_host;

// sv_host.cpp: a plug-in created from the module as a DAW does.
std::unique_ptr<Loaded_Plugin> create_or_die (const std::shared_ptr<Vst3_Module>& module, const Loaded_Plugin::Options& options);

//==============================================================================
// sv_host_info.cpp: what the plug-in declares and holds (classes, buses,
// parameters and their texts, bus arrangements, state) and the handler calls
// it made.
void print_handler (const Component_Handler& handler, bool verbose);

int run_classes (const Vst3_Module& module, Args& args);
int run_info (const Vst3_Module& module, Loaded_Plugin& plugin, Args& args, bool verbose);
int run_buses (Loaded_Plugin& plugin, Args& args);
int run_params (Loaded_Plugin& plugin, Args& args);
// "text PARAM NORM" or "value PARAM TEXT".
int run_text_or_value (const std::string& command, Loaded_Plugin& plugin, Args& args);
int run_arrangements (Loaded_Plugin& plugin, Args& args);
// "state-get" or "state-set".
int run_state (const std::string& command, Loaded_Plugin& plugin, Args& args, bool verbose);

//==============================================================================
// sv_host_process.cpp: processing audio and the latency it reports.
std::vector<Param_Point> parse_params (const Loaded_Plugin& plugin, const std::vector<std::string>& assignments);
void prepare_or_die (Loaded_Plugin& plugin, double rate, int block);
void process_or_die (Loaded_Plugin& plugin, const Audio& input, const Audio* sidechain, const std::vector<Param_Point>& points,
                     const Process_Settings& settings, Audio& output, Process_Report* report);
Audio read_wav_or_die (const std::string& path);
// The main buses follow the input's channel count; a side-chain bus follows
// the side-chain's when there is one, else keeps its arrangement.
tresult set_arrangements_for (Loaded_Plugin& plugin, const Audio& input, const Audio* sidechain);
// --block, --blocks and --tail, where the command takes them.
Process_Settings process_settings_from (const Command_Options& o);

int run_latency (Loaded_Plugin& plugin, Args& args, bool verbose);
int run_process (Loaded_Plugin& plugin, Args& args, bool verbose);

//==============================================================================
// sv_host_presonus.cpp: acting as a PreSonus host with one track.
int run_presonus (const std::shared_ptr<Vst3_Module>& module, Loaded_Plugin::Options options, Args& args);

//==============================================================================
// sv_host_view.cpp: the editor in an X11 window.
int run_view (Loaded_Plugin& plugin, Args& args);

} // namespace sv_host
