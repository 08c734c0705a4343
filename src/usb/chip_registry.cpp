/*
 * Keeps the chip registry's hash table. hashIndex folds a key into one of 16384 buckets, and
 * hashAdd pushes a new entry onto that bucket's head without looking for an equal key. hashFind
 * and hashRemove walk the bucket from its head, so the newest entry for a key is the one found or
 * removed.
 */
#include "usb/chip_registry.h"

namespace nx::usb {

thashtable* chipRegistry = nullptr;

tlinklist::tlinklist() = default;

tlinklist::~tlinklist() = default;

thashitem::thashitem(std::int32_t hash, std::string s, tftdichip* p) : hash(hash), s(std::move(s)), p(p) {}

int hashIndex(std::string_view key)
{
    std::uint32_t h = 0;
    // Each byte is XORed into the hash shifted left by 6. For "12": 49 first, then 50 ^ (49 << 6)
    // = 50 ^ 3136 = 3186, and the fold below leaves 3186.
    for (const char c : key)
        h = std::uint32_t(static_cast<unsigned char>(c)) ^ (h << 6);
    return int((h ^ (h >> 16)) & 0x3FFF);
}

void hashAdd(thashtable& table, std::string_view key, tftdichip* chip)
{
    const int index = hashIndex(key);
    std::unique_ptr<thashitem>& head = table.buckets[std::size_t(index)];
    auto item = std::make_unique<thashitem>(index, std::string(key), chip);
    item->next = std::move(head);
    if (item->next)
        item->next->prev = item.get();
    head = std::move(item);
}

tftdichip* hashFind(const thashtable& table, std::string_view key)
{
    for (const thashitem* item = table.buckets[std::size_t(hashIndex(key))].get(); item != nullptr;
         item = item->next.get())
        if (item->s == key)
            return item->p;
    return nullptr;
}

void hashRemove(thashtable& table, std::string_view key)
{
    std::unique_ptr<thashitem>& head = table.buckets[std::size_t(hashIndex(key))];
    for (thashitem* item = head.get(); item != nullptr; item = item->next.get()) {
        if (item->s != key)
            continue;
        // The successor is relinked before the move below, because that move destroys item.
        if (item->next)
            item->next->prev = item->prev;
        // The owner of the entry takes over its successor, which destroys the entry.
        std::unique_ptr<thashitem>& owner = item->prev != nullptr ? item->prev->next : head;
        owner = std::move(item->next);
        return;
    }
}

std::string chipKey(const tftdichip* chip) { return std::to_string(reinterpret_cast<std::intptr_t>(chip)); }

}  // namespace nx::usb
