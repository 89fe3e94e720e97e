// A capped object pool with lifecycle hooks: never creates more than Capacity items over its life.
// T is a pointer or handle type; an empty T{} means none. The slash rigs and effects come from pools.
#pragma once

#include "framework/Action.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Corvane {

template <class T>
class PoPool {
public:
    static constexpr int DEFAULT_CAPACITY = 16;
    using Hook = Action<T>;

    explicit PoPool(int capacity = DEFAULT_CAPACITY) : capacity(capacity) {
        stock.reserve(static_cast<size_t>(std::max(capacity, 0)));
        loan.reserve(static_cast<size_t>(std::max(capacity, 0)));
    }

    int Capacity() const { return capacity; }
    int Count() const { return count; }
    bool IsDisposed() const { return isDisposed; }
    // Must be set before the first Get.
    std::function<T()> CreateFunction;

    Hook& OnInit() { return HookAt(INIT); }
    Hook& OnPreGet() { return HookAt(PRE_GET); }
    Hook& OnGet() { return HookAt(GET); }
    Hook& OnPostGet() { return HookAt(POST_GET); }
    Hook& OnPreRelease() { return HookAt(PRE_RELEASE); }
    Hook& OnRelease() { return HookAt(RELEASE); }
    Hook& OnPostRelease() { return HookAt(POST_RELEASE); }
    Hook& OnPreDestroy() { return HookAt(PRE_DESTROY); }
    Hook& OnDestroy() { return HookAt(DESTROY); }
    Hook& OnPostDestroy() { return HookAt(POST_DESTROY); }

    // None when disposed or when Capacity items are already out.
    T Get() {
        if (isDisposed) return T{};
        T item{};
        if (!stock.empty()) {
            item = stock.back();
            stock.pop_back();
        } else {
            if (count >= capacity) return T{};
            item = CreateFunction();
            Fire(INIT, item);
            count += 1;
        }
        loan.push_back(item);
        Fire(PRE_GET, item);
        Fire(GET, item);
        Fire(POST_GET, item);
        return item;
    }

    // Creates the items still missing up to Capacity and keeps them idle, so that no Get creates
    // one later (a level fills its pools while it loads). They are handed out in the order they
    // were made and after the items already idle, as if each had been made when first asked for.
    void Prewarm() { Prewarm(capacity); }
    // The same, up to `total` items made in all (at most Capacity).
    void Prewarm(int total) {
        if (isDisposed || !CreateFunction) return;
        total = std::min(total, capacity);
        while (count < total) {
            T item = CreateFunction();
            Fire(INIT, item);
            count += 1;
            stock.insert(stock.begin(), item);
        }
    }

    // Ignores items not on loan, so a second release of the same item does nothing.
    void Release(T item) {
        if (isDisposed) return;
        auto it = std::find(loan.begin(), loan.end(), item);
        if (it == loan.end()) return;
        loan.erase(it);
        stock.push_back(item);
        Fire(PRE_RELEASE, item);
        Fire(RELEASE, item);
        Fire(POST_RELEASE, item);
    }

    void Dispose() {
        if (isDisposed) return;
        isDisposed = true;
        for (T& item : loan) FireDestroy(item);
        for (auto it = stock.rbegin(); it != stock.rend(); ++it) FireDestroy(*it);
        loan.clear();
        stock.clear();
        for (auto& hook : hooks)
            if (hook) hook->RemoveAll();
        stock = {};
        loan = {};
        for (auto& hook : hooks) hook.reset();
        CreateFunction = nullptr;
        capacity = 0;
        count = 0;
    }

private:
    enum HookIndex {
        INIT,
        PRE_GET,
        GET,
        POST_GET,
        PRE_RELEASE,
        RELEASE,
        POST_RELEASE,
        PRE_DESTROY,
        DESTROY,
        POST_DESTROY,
        HOOK_COUNT
    };
    Hook& HookAt(HookIndex i) {
        if (!hooks[i]) hooks[i] = std::make_unique<Hook>();
        return *hooks[i];
    }
    void Fire(HookIndex i, T item) {
        if (hooks[i]) hooks[i]->Invoke(item);
    }
    void FireDestroy(T item) {
        Fire(PRE_DESTROY, item);
        Fire(DESTROY, item);
        Fire(POST_DESTROY, item);
    }

    // Idle items, last released at the back.
    std::vector<T> stock;
    std::vector<T> loan;
    int capacity;
    int count = 0;
    bool isDisposed = false;
    std::unique_ptr<Hook> hooks[HOOK_COUNT];
};

} // namespace Corvane
