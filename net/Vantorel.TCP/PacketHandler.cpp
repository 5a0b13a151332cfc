/*
 * Cuts buffered stream bytes into packages one step at a time. Both public loops call Advance
 * until the queue is empty or a size field is incomplete, and act on the step it returns: raise
 * the keep-alive event, hand a body to the command handler, or go on. Progress is kept in the
 * container, so a package may span several calls. The loops differ in whether the handler's result
 * is awaited.
 */
#include "net/Vantorel.TCP/PacketHandler.h"

#include "net/Vantorel.Serialization/FastBitConverter.h"

namespace Vantorel::TCP {

namespace {

// Resets the package being assembled when an error leaves the loop.
struct ResetOnError {
    DataContainer& container;
    bool armed = true;
    ~ResetOnError() {
        if (armed) {
            container.InitTCPPackage();
        }
    }
};

}  // namespace

PacketHandler::Step PacketHandler::Advance(DataContainer& c, std::vector<uint8_t>& body) {
    auto& in = c.unprocessedData;
    if (c.packageType == PackageType::NotSet) {
        // The byte is checked before it is consumed, so a bad type stays at the front of the
        // queue.
        const uint8_t type = in.Front();
        if (type > static_cast<uint8_t>(PackageType::Package)) {
            throw TcpFramingException("TCPPackageType is missing! Received byte = " + std::to_string(type));
        }
        in.Consume(1);
        c.packageType = static_cast<PackageType>(type);
    }
    // Zero means the size has not been read yet, as accepted sizes are at least 1. A package
    // resumed with a known size skips this block.
    if (c.packageSize == 0) {
        switch (c.packageType) {
            case PackageType::KeepAlive:
                c.InitTCPPackage();
                return Step::KeepAlive;
            case PackageType::NotSet:
                return Step::Skipped;
            case PackageType::Package:
                break;
        }
        // The type is already consumed and remembered, so the next call resumes at the size field.
        // With 3 of its 4 bytes queued, none is taken.
        if (in.Size() < 4) {
            return Step::NeedMore;
        }
        const auto size =
            static_cast<int32_t>(Serialization::FastBitConverter::LoadUnchecked<uint32_t>(in.Data()));
        in.Consume(4);
        // The body holds at least the command byte; without a bound a hostile size would make
        // the connection buffer without limit.
        if (size <= 0 || size > c.maxPackageSize) {
            throw TcpFramingException("TCP package size " + std::to_string(size) + " outside 1.." +
                                      std::to_string(c.maxPackageSize));
        }
        c.packageSize = size;
    }
    // For a size of 10 with 4 bytes queued, those 4 are stored and the step is Partial; the next
    // call needs 6 and leaves further bytes queued for the next package.
    const size_t needed = static_cast<size_t>(c.packageSize) - c.packageData.size();
    if (c.packageData.empty() && in.Size() >= needed) {
        // The whole body is here: copy it once, straight into the reader's buffer.
        body.assign(in.Data(), in.Data() + needed);
        in.Consume(needed);
        c.InitTCPPackage();
        return Step::Command;
    }
    const size_t take = in.Size() < needed ? in.Size() : needed;
    c.packageData.insert(c.packageData.end(), in.Data(), in.Data() + take);
    in.Consume(take);
    if (c.packageData.size() < static_cast<size_t>(c.packageSize)) {
        return Step::Partial;
    }
    // Copy rather than move, so the container keeps its preallocated capacity.
    body.assign(c.packageData.begin(), c.packageData.end());
    c.InitTCPPackage();
    return Step::Command;
}

bool PacketHandler::HandleIncommingData(DataContainer& container, void* state,
                                        Commands::ICommandHandler& handler,
                                        const Serialization::EnumInfo* commandType) {
    ResetOnError guard{container};
    bool result = true;
    while (!container.unprocessedData.Empty()) {
        std::vector<uint8_t> body;
        switch (Advance(container, body)) {
            case Step::NeedMore:
                // Running out of bytes is no error: the remembered type must survive until the
                // next call, so the reset is disarmed.
                guard.armed = false;
                return result;
            case Step::KeepAlive:
                OnKeepAlive.Raise(state, nullptr);
                break;
            case Step::Command: {
                Commands::CommandObjectReader reader(commandType, std::move(body));
                // Advance has already reset the container, so if the handler throws, the packages
                // behind this one are still queued.
                result = handler.HandleCommand(reader, state);
                break;
            }
            case Step::Skipped:
            case Step::Partial:
                break;
        }
    }
    guard.armed = false;
    return result;
}

Commands::Task<bool> PacketHandler::HandleIncommingDataAsync(DataContainer& container, void* state,
                                                             Commands::ICommandHandlerAsync& handler,
                                                             const Serialization::EnumInfo* commandType) {
    // Lives in the coroutine frame, so the reset also happens when the awaited handler throws.
    ResetOnError guard{container};
    bool result = true;
    while (!container.unprocessedData.Empty()) {
        std::vector<uint8_t> body;
        const Step step = Advance(container, body);
        if (step == Step::NeedMore) {
            break;
        }
        if (step == Step::KeepAlive) {
            OnKeepAlive.Raise(state, nullptr);
        } else if (step == Step::Command) {
            Commands::CommandObjectReader reader(commandType, std::move(body));
            // The next package is not cut until this one is answered, which keeps commands in
            // stream order.
            result = co_await handler.HandleCommandAsync(reader, state);
        }
    }
    guard.armed = false;
    co_return result;
}

}  // namespace Vantorel::TCP
