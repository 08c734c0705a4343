#pragma once

// The registry of chips whose receive events run: a hash table of buckets, each a
// doubly linked list with the newest entry at its head, keyed by the chip's address
// written as a signed decimal number. A notice for a chip is handled only while the
// chip is found here, so notices of a stopped or destroyed chip are dropped. Touched
// only on the GUI thread; it has no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nx::usb {

class tftdichip;
class thashitem;

inline constexpr int hashBucketCount = 16384;

// A place in a bucket's list. An entry owns the entries after it.
class tlinklist {
public:
    tlinklist();
    virtual ~tlinklist();
    tlinklist(const tlinklist&) = delete;
    tlinklist& operator=(const tlinklist&) = delete;

    std::unique_ptr<thashitem> next;
    thashitem* prev = nullptr;  // none for the head
};

class thashitem final : public tlinklist {
public:
    thashitem(std::int32_t hash, std::string s, tftdichip* p);

    std::int32_t hash;  // the bucket index of s
    std::string s;      // the key
    tftdichip* p;       // the chip
};

// Each bucket owns its head entry.
struct thashtable {
    std::array<std::unique_ptr<thashitem>, hashBucketCount> buckets;
};

// The program's registry; it exists while the program's NoticeQueue does.
extern thashtable* chipRegistry;

// The bucket of a key, 0..16383.
int hashIndex(std::string_view key);
// Puts a new entry at the head of the key's bucket; an equal key already there stays.
void hashAdd(thashtable& table, std::string_view key, tftdichip* chip);
// The chip of the first entry from the head whose key is `key`, or nullptr.
tftdichip* hashFind(const thashtable& table, std::string_view key);
// Unlinks and destroys the first entry from the head whose key is `key`, if any.
void hashRemove(thashtable& table, std::string_view key);

// A chip's key: its address as a signed decimal number.
std::string chipKey(const tftdichip* chip);

}  // namespace nx::usb
