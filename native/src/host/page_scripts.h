#pragma once
// Scripts the host injects at document start into every page, and the policy
// text that lets exactly those scripts run.
#include <string>
#include <string_view>
#include <vector>

namespace pictorn::host {

// Defines the one frozen global page API, window.__PICTORN__:
//   core.invoke(cmd, args) -> Promise (rejects with the error text as a string)
//   event.listen(name, handler) -> Promise<unlisten>; handler({event, id, payload})
//   shell.open(target) -> Promise
// Native code delivers events through window.__PICTORN_EMIT__(name, payload). The
// script tells the host, through the commands below, which events the page
// listens to and when the page has settled after loading.
std::string page_api_script();

// The shell facility's link script: a click on an <a target="_blank"> whose address
// starts with http://, https://, mailto: or tel: opens it through the shell, unless
// the page cancelled the click.
std::string shell_link_script();

// Name of the script message handler that carries commands.
inline constexpr std::string_view kMessageHandler = "pictorn";
// Command name of the shell's open under which the link script calls it.
inline constexpr std::string_view kShellOpenCommand = "plugin:shell|open";
// The page API's reports to the host: {event} for the first two, nothing for the last.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";
inline constexpr std::string_view kSettledCommand = "plugin:event|settled";

// "'sha256-<base64>'" of a script's text.
std::string script_hash_source(std::string_view script);

// The policy with the given sources added to its script-src directive (the
// policy is returned unchanged when it has none).
std::string csp_with_script_sources(std::string_view csp, const std::vector<std::string>& sources);

}  // namespace pictorn::host
