// FastBitConverter: little-endian stores into a byte buffer, each byte index checked against the
// buffer's bounds (std::out_of_range instead of a write past the end).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <type_traits>

namespace Vantorel::Serialization {

// The overloads differ just in how they reach an unsigned integer of the value's own width; Store
// then does the bounds check and StoreUnchecked puts down the bytes, lowest first. A failed check
// throws before the buffer is touched.
class FastBitConverter {
public:
    static void WriteLittleEndian(std::span<uint8_t> buffer, int64_t offset, uint64_t data) {
        Store(buffer, offset, data);
    }
    static void WriteLittleEndian(std::span<uint8_t> buffer, int64_t offset, uint32_t data) {
        Store(buffer, offset, data);
    }
    static void WriteLittleEndian(std::span<uint8_t> buffer, int64_t offset, uint16_t data) {
        Store(buffer, offset, data);
    }

    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, double value) {
        // The bit pattern is stored, not a rounded number: 1.0 is 0x3FF0000000000000, so bytes 6
        // and 7 become F0 and 3F and the six before them 0.
        Store(bytes, offset, std::bit_cast<uint64_t>(value));
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, float value) {
        Store(bytes, offset, std::bit_cast<uint32_t>(value));
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, int16_t value) {
        Store(bytes, offset, static_cast<uint16_t>(value));
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, uint16_t value) {
        Store(bytes, offset, value);
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, int32_t value) {
        Store(bytes, offset, static_cast<uint32_t>(value));
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, uint32_t value) {
        Store(bytes, offset, value);
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, int64_t value) {
        Store(bytes, offset, static_cast<uint64_t>(value));
    }
    static void GetBytes(std::span<uint8_t> bytes, int64_t offset, uint64_t value) {
        Store(bytes, offset, value);
    }

    // Unchecked forms for callers that have checked the room themselves.
    template <class U>
    static void StoreUnchecked(uint8_t* dst, U value) {
        static_assert(std::is_unsigned_v<U>);
        // A little-endian host already holds the value in wire order, so a plain copy does, and
        // memcpy puts no alignment demand on dst. Elsewhere the loop shifts the bytes out: 0x1234
        // gives 34, then 12.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(dst, &value, sizeof(U));
        } else {
            for (size_t i = 0; i < sizeof(U); ++i) {
                dst[i] = static_cast<uint8_t>(value >> (8 * i));
            }
        }
    }
    template <class U>
    static U LoadUnchecked(const uint8_t* src) {
        static_assert(std::is_unsigned_v<U>);
        U value;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, src, sizeof(U));
        } else {
            value = 0;
            for (size_t i = 0; i < sizeof(U); ++i) {
                // The inner cast widens the byte to U before the shift; without it a 64-bit load
                // would shift an int by 32 or more, which is undefined.
                value |= static_cast<U>(static_cast<U>(src[i]) << (8 * i));
            }
        }
        return value;
    }

private:
    template <class U>
    static void Store(std::span<uint8_t> buffer, int64_t offset, U value) {
        // The sign is tested first because the cast would turn a negative offset into a huge one.
        // With 8 bytes, a uint32_t fits at offset 4 (4 + 4 = 8) but throws at 5.
        if (offset < 0 || static_cast<uint64_t>(offset) + sizeof(U) > buffer.size()) {
            throw std::out_of_range("FastBitConverter: store outside the buffer");
        }
        StoreUnchecked(buffer.data() + offset, value);
    }
};

}  // namespace Vantorel::Serialization
