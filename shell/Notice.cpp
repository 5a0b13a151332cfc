/*
 * Keeps the handlers in a list that is never edited once published: subscribing and unsubscribing
 * copy it, change the copy and swap the pointer atomically, so a delivery under way finishes on
 * the list it loaded.
 */
#include "shell/Notice.h"

namespace Wispmarsh {

void Notice::Subscribe(GameEventDelegate handler) {
    auto current = _list.load();
    std::shared_ptr<const List> next;
    do {
        // A failed exchange reloads current, so the copy is rebuilt from the newest list and a
        // competing change is not lost.
        auto list = current ? std::make_shared<List>(*current) : std::make_shared<List>();
        list->push_back(handler);
        next = std::move(list);
    } while (!_list.compare_exchange_weak(current, next));
}

void Notice::Unsubscribe(const GameEventDelegate& handler) {
    auto current = _list.load();
    std::shared_ptr<const List> next;
    do {
        if (!current) return;
        std::ptrdiff_t found = -1;
        for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(current->size()) - 1; i >= 0; --i)
            if ((*current)[static_cast<std::size_t>(i)].SameHandler(handler)) {
                found = i;
                break;
            }
        if (found < 0) return;
        auto list = std::make_shared<List>(*current);
        list->erase(list->begin() + found);
        // An emptied list is stored as null, which Invoke and Count read as no handlers.
        next = list->empty() ? nullptr : std::shared_ptr<const List>(std::move(list));
    } while (!_list.compare_exchange_weak(current, next));
}

void Notice::Invoke() const {
    auto list = _list.load();
    if (!list) return;
    for (const auto& d : *list)
        if (d.call) d.call();
}

std::size_t Notice::Count() const {
    auto list = _list.load();
    return list ? list->size() : 0;
}

}  // namespace Wispmarsh
