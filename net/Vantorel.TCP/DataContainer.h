// DataContainer: the receive state of one TCP connection - bytes received but not yet consumed,
// and the package being assembled. The connection appends every received chunk to
// unprocessedData and then lets PacketHandler consume it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

namespace Vantorel::TCP {

enum class PackageType : int32_t {
    NotSet = 0,     // no package started; a 0 byte in the stream is skipped
    KeepAlive = 1,  // this single byte is the whole package
    Package = 2,    // followed by an int32 little-endian body size and the body
};

// A byte FIFO over one vector: consuming advances a read index, and the consumed front is
// dropped when it is at least half the buffer (or everything), so each byte is moved at most a
// constant number of times.
class ByteQueue {
public:
    explicit ByteQueue(size_t capacity = 0) { _bytes.reserve(capacity); }

    void Append(std::span<const uint8_t> bytes) {
        Compact();
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
    }
    void Append(std::initializer_list<uint8_t> bytes) {
        Append(std::span<const uint8_t>(bytes.begin(), bytes.size()));
    }
    size_t Size() const { return _bytes.size() - _head; }
    bool Empty() const { return _head == _bytes.size(); }
    uint8_t Front() const { return _bytes[_head]; }
    const uint8_t* Data() const { return _bytes.data() + _head; }
    std::span<const uint8_t> View() const { return {Data(), Size()}; }
    // Drops n bytes from the front (at most Size()).
    void Consume(size_t n) {
        _head += n < Size() ? n : Size();
        if (_head == _bytes.size()) {
            _bytes.clear();
            _head = 0;
        }
    }
    void Clear() {
        _bytes.clear();
        _head = 0;
    }
    size_t Capacity() const { return _bytes.capacity(); }

private:
    void Compact() {
        if (_head > 0 && _head >= _bytes.size() / 2) {
            const size_t rest = Size();
            std::memmove(_bytes.data(), _bytes.data() + _head, rest);
            _bytes.resize(rest);
            _head = 0;
        }
    }

    std::vector<uint8_t> _bytes;
    size_t _head = 0;
};

class DataContainer {
public:
    static constexpr int32_t DefaultMaxPackageSize = 1 << 20;

    ByteQueue unprocessedData;
    PackageType packageType = PackageType::NotSet;
    int32_t packageSize = 0;
    std::vector<uint8_t> packageData;
    // Largest body size accepted; a larger or non-positive size field is a framing error.
    int32_t maxPackageSize = DefaultMaxPackageSize;

    explicit DataContainer(int32_t packageDataSize, int32_t maxPackageSize = DefaultMaxPackageSize)
        : unprocessedData(packageDataSize > 0 ? static_cast<size_t>(packageDataSize) : 0),
          maxPackageSize(maxPackageSize) {
        packageData.reserve(packageDataSize > 0 ? static_cast<size_t>(packageDataSize) : 0);
        InitTCPPackage();
    }

    // Forgets the package being assembled; received bytes stay.
    void InitTCPPackage() {
        packageType = PackageType::NotSet;
        packageSize = 0;
        packageData.clear();
    }
};

}  // namespace Vantorel::TCP
