/*
 * Builds the JavaScript that runs in a page and the policy text that admits it. script_hash_source
 * turns a script's text into a source expression, and csp_with_script_sources puts such
 * expressions into an existing policy. The hash covers the exact bytes, so the text hashed must be
 * the very text injected. Inside the page, the link script looks up window.__PICTORN__ at click
 * time and so relies on the API script having run by then.
 */
#include "host/page_scripts.h"

#include <glib.h>

namespace pictorn::host {

std::string page_api_script() {
    return R"JS((function () {
  'use strict';
  if (window.__PICTORN__) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.pictorn;
  var parse = JSON.parse, stringify = JSON.stringify;
  var listeners = new Map();
  var nextId = 1;

  function invoke(cmd, args) {
    var message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message = { cmd: String(cmd), bytes: true };
    } else {
      message = { cmd: String(cmd), args: (args !== null && typeof args === 'object') ? args : {} };
    }
    if (!channel) return Promise.reject('The host channel is unavailable');
    var text;
    try { text = stringify(message); } catch (e) { return Promise.reject(String(e)); }
    return channel.postMessage(text).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  // The host sends a page only the events it listens to: it is told of the
  // first handler of a name and of the removal of its last one.
  function tell(what, name) {
    if (!channel) return;
    var message = { cmd: 'plugin:event|' + what, args: name === undefined ? {} : { event: name } };
    channel.postMessage(stringify(message)).catch(function () {});
  }

  function listen(name, handler) {
    var key = String(name);
    var id = nextId++;
    if (!listeners.has(key)) {
      listeners.set(key, new Map());
      tell('listen', key);
    }
    listeners.get(key).set(id, handler);
    return Promise.resolve(function unlisten() {
      var set = listeners.get(key);
      if (!set || !set.delete(id) || set.size > 0) return;
      listeners.delete(key);
      tell('unlisten', key);
    });
  }

  // The host holds the events that come while the page loads until the page has
  // registered the listeners it makes while loading (modules run late, some pages
  // wait for DOMContentLoaded), then delivers those it listens to.
  window.addEventListener('load', function () {
    setTimeout(function () { tell('settled'); }, 0);
  });

  function deliver(name, payload) {
    var set = listeners.get(String(name));
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      try {
        entry[1]({ event: String(name), id: entry[0], payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  function open(target) {
    return invoke('plugin:shell|open', { path: String(target) });
  }

  Object.defineProperty(window, '__PICTORN_EMIT__', { value: deliver });
  Object.defineProperty(window, '__PICTORN__', {
    value: Object.freeze({
      core: Object.freeze({ invoke: invoke }),
      event: Object.freeze({ listen: listen }),
      shell: Object.freeze({ open: open })
    }),
    enumerable: true
  });
})();
)JS";
}

// The listener sits on window, so handlers on the elements below have already run and
// defaultPrevented shows their decision. closest('a') finds the link when the click lands on an
// element inside it.
std::string shell_link_script() {
    return R"JS((function () {
  'use strict';
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || !event.target || !event.target.closest) return;
    var link = event.target.closest('a');
    if (!link || link.target !== '_blank') return;
    var address = link.href;
    if (!/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    event.preventDefault();
    var api = window.__PICTORN__;
    if (api) api.shell.open(address).catch(function (e) { console.error(e); });
  });
})();
)JS";
}

std::string script_hash_source(std::string_view script) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    guint8 digest[32];
    // In and out: the call reads the buffer's size from it and writes back the digest's length, 32
    // for SHA-256.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    std::string out = "'sha256-" + std::string(encoded) + "'";
    g_free(encoded);
    return out;
}

// For example, "script-src 'self'; img-src *" with the source 'sha256-X' becomes "script-src
// 'self' 'sha256-X'; img-src *".
std::string csp_with_script_sources(std::string_view csp, const std::vector<std::string>& sources) {
    std::string policy(csp);
    // Find "script-src" as a directive name: at the start or after ';' and blanks.
    size_t at = 0;
    while (true) {
        at = policy.find("script-src", at);
        if (at == std::string::npos) return policy;
        size_t before = at;
        while (before > 0 && (policy[before - 1] == ' ' || policy[before - 1] == '\t')) --before;
        // 10 is the length of "script-src". In "script-src-elem" the next character is '-', so
        // that match is refused and the search goes on.
        size_t after = at + 10;
        bool starts = before == 0 || policy[before - 1] == ';';
        bool ends = after == policy.size() || policy[after] == ' ' || policy[after] == ';';
        if (starts && ends) break;
        // Resuming behind the refused match keeps the loop moving towards the end of the text.
        at = after;
    }
    // The directive runs to the next ';', or to the end of the policy when it is the last one.
    size_t end = policy.find(';', at);
    if (end == std::string::npos) end = policy.size();
    std::string added;
    for (const auto& source : sources) added += " " + source;
    policy.insert(end, added);
    return policy;
}

}  // namespace pictorn::host
