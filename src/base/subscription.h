#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace velto {

// Keeps a registration alive: the handler stays registered while this object lives and is removed when it
// is destroyed or reset. An empty subscription registers nothing (a notice that never fires).
class [[nodiscard]] Subscription final {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> release)
        : release_(std::move(release)) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : release_(std::exchange(other.release_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // True while a handler is registered.
    explicit operator bool() const { return static_cast<bool>(release_); }

    void reset() {
        if (auto release = std::exchange(release_, nullptr))
            release();
    }

private:
    std::function<void()> release_;
};

// The handlers registered for one notice. Used on one thread. A subscription may outlive the list, and a
// handler may add or remove handlers, or destroy the list's owner, while it is being called.
template <typename... Args> class HandlerList final {
public:
    HandlerList() = default;
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    Subscription add(std::function<void(Args...)> handler) {
        const std::uint64_t id = nextId_++;
        entries_->emplace(id, std::move(handler));
        return Subscription([weak = std::weak_ptr<Entries>(entries_), id] {
            if (const auto entries = weak.lock())
                entries->erase(id);
        });
    }

    // Calls the handlers registered when the call starts, in registration order, skipping any that a
    // previous handler removed.
    void notify(Args... args) const {
        const std::shared_ptr<Entries> entries = entries_;
        std::vector<std::uint64_t> ids;
        ids.reserve(entries->size());
        for (const auto& entry : *entries)
            ids.push_back(entry.first);
        for (const std::uint64_t id : ids) {
            const auto found = entries->find(id);
            if (found == entries->end())
                continue;
            const auto handler = found->second;
            handler(args...);
        }
    }

    bool isEmpty() const { return entries_->empty(); }

private:
    using Entries = std::map<std::uint64_t, std::function<void(Args...)>>;
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    std::uint64_t nextId_ = 1;
};

} // namespace velto
