#pragma once
// The unbounded channel that carries hot-key ids from the hook thread to the
// consumer. Senders are cheap handles that may be copied freely; the receiver
// learns that the channel is finished once the last sender is gone.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace pictorn {

namespace detail {
struct HotkeyChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::uint32_t> ids;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

class HotkeySender {
public:
    HotkeySender() = default;
    explicit HotkeySender(std::shared_ptr<detail::HotkeyChannelState> state);
    HotkeySender(const HotkeySender& other);
    HotkeySender(HotkeySender&& other) noexcept;
    HotkeySender& operator=(HotkeySender other) noexcept;
    ~HotkeySender();

    // Never blocks. False when the receiver is gone (or this sender is empty).
    bool send(std::uint32_t id) const;

private:
    void release();
    std::shared_ptr<detail::HotkeyChannelState> state_;
};

struct HotkeyReceiver {
    explicit HotkeyReceiver(std::shared_ptr<detail::HotkeyChannelState> state);
    ~HotkeyReceiver();
    HotkeyReceiver(const HotkeyReceiver&) = delete;
    HotkeyReceiver& operator=(const HotkeyReceiver&) = delete;

    // Waits for the next id; nullopt once the queue is empty and no sender is left.
    std::optional<std::uint32_t> receive();
    // The same, giving up (nullopt) at the deadline.
    std::optional<std::uint32_t> receive_until(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<detail::HotkeyChannelState> state_;
};

struct HotkeyChannel {
    HotkeySender sender;
    std::shared_ptr<HotkeyReceiver> receiver;
};
HotkeyChannel make_hotkey_channel();

}  // namespace pictorn
