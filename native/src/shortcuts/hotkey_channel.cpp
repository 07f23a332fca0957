#include "shortcuts/hotkey_channel.h"

namespace pictorn {

HotkeySender::HotkeySender(std::shared_ptr<detail::HotkeyChannelState> state) : state_(std::move(state)) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

HotkeySender::HotkeySender(const HotkeySender& other) : HotkeySender(other.state_) {}

HotkeySender::HotkeySender(HotkeySender&& other) noexcept : state_(std::move(other.state_)) {}

HotkeySender& HotkeySender::operator=(HotkeySender other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
}

HotkeySender::~HotkeySender() { release(); }

void HotkeySender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }
    state_->ready.notify_all();
    state_.reset();
}

bool HotkeySender::send(std::uint32_t id) const {
    if (!state_) return false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return false;
        state_->ids.push_back(id);
    }
    state_->ready.notify_one();
    return true;
}

HotkeyReceiver::HotkeyReceiver(std::shared_ptr<detail::HotkeyChannelState> state) : state_(std::move(state)) {}

HotkeyReceiver::~HotkeyReceiver() {
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->ids.clear();
}

std::optional<std::uint32_t> HotkeyReceiver::receive() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->ids.empty() || state_->senders == 0; });
    if (state_->ids.empty()) return std::nullopt;
    std::uint32_t id = state_->ids.front();
    state_->ids.pop_front();
    return id;
}

std::optional<std::uint32_t> HotkeyReceiver::receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_until(lock, deadline, [&] { return !state_->ids.empty() || state_->senders == 0; });
    if (state_->ids.empty()) return std::nullopt;
    std::uint32_t id = state_->ids.front();
    state_->ids.pop_front();
    return id;
}

HotkeyChannel make_hotkey_channel() {
    auto state = std::make_shared<detail::HotkeyChannelState>();
    return {HotkeySender(state), std::make_shared<HotkeyReceiver>(state)};
}

}  // namespace pictorn
