// Encode + decode of a full player record (30 accessories, name, country): our serializer
// against msgpack-c and protobuf carrying the same fields, and against memcpy of as many bytes.
// Prints the ratios at the end; the encode benchmark also counts heap allocations per message.
#include <benchmark/benchmark.h>
#include <msgpack.h>
#include <player_record.pb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BenchRatios.h"
#include "bench/support/CountingAllocator.h"
#include "net/Vantorel.Serialization/Serializer.h"
#include "net/Vantorel.Wispmarsh.Common/PlayerData.h"

namespace {

using namespace Vantorel;
using Serialization::DateTime;
using Serialization::Serializer;
using Wispmarsh::Common::DTOs::PlayerData;
using Wispmarsh::Common::Enums::AccessoryStatus;
using Wispmarsh::Common::Enums::SpiderType;

// The one record that the codecs are measured on. Fields not set here, such as VideoWatched and
// OwnAds, keep the defaults of PlayerData. Changing a value can change the encoded size, and with
// it the byte count printed at the end and the length of the memcpy baseline.
PlayerData SamplePlayer() {
    PlayerData p;
    p.Id = 48213;
    p.Name = "WebSlinger";
    p.CountryCode = "DE";
    p.CreationDate = DateTime(2023, 5, 1, 10, 0, 0);
    p.LastLoginDate = DateTime(2024, 3, 7, 9, 5, 0);
    p.LoginDays = 41;
    p.LoginsLastDay = 3;
    p.Xp = 152340;
    p.MaximumEnergy = 7;
    p.SwingPower = 10;
    p.FlyEnergyBoost = 4;
    p.RestorationRate = 6;
    p.AutoTarget = 2;
    // Three separate bits, 11 in all.
    p.Spiders = 1 | 2 | 8;
    p.Accessories.assign(30, AccessoryStatus::NotAvailable);
    // Marks indices 0, 3, 6 up to 27, ten entries. Index 4 is not a multiple of 3, so the New
    // status below overwrites none of them; the other 19 stay NotAvailable.
    for (size_t i = 0; i < 30; i += 3) {
        p.Accessories[i] = AccessoryStatus::Checked;
    }
    p.Accessories[4] = AccessoryStatus::New;
    p.Milestone = 9;
    p.RecordDistance = 2875;
    p.SpiderMenuChecked = true;
    p.IntroPlayed = true;
    p.TutorialCompleted = true;
    p.SelectedSpider = SpiderType::King;
    p.SelectedAccessory = 3;
    return p;
}

// Built once before main runs, so no benchmark pays for filling it.
const PlayerData kPlayer = SamplePlayer();

// Gets the size by really encoding the record, so it follows a change of the format or the sample
// without a constant to maintain.
size_t OurSize() {
    Serializer w;
    w.SerializeData(kPlayer);
    return static_cast<size_t>(w.Position());
}

// ---- ours ----------------------------------------------------------------------------------

void BM_Ours_EncodeDecode(benchmark::State& state) {
    // Lives outside the loop, so its buffer is reused and each pass rewinds it instead of building
    // a new one.
    Serializer writer(256);
    for (auto _ : state) {
        writer.ResetPosition();
        writer.SerializeData(kPlayer);
        // The span is cut at Position(), so the reader sees this message and not whatever may lie
        // behind it in the container.
        Serializer reader(
            std::span<const uint8_t>(writer.DataContainer().data(), static_cast<size_t>(writer.Position())));
        // A fresh record in each pass: the time includes building and destroying its strings and
        // vectors. The msgpack and protobuf round trips into PlayerData do the same, which keeps
        // the ratios comparable.
        PlayerData back;
        reader.DeserializeData(back);
        benchmark::DoNotOptimize(back);
    }
    // Counts the message once per iteration, although it is both written and read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * OurSize()));
}
BENCHMARK(BM_Ours_EncodeDecode);

void BM_Ours_Encode(benchmark::State& state) {
    Serializer writer(256);
    writer.SerializeData(kPlayer);  // warm: the buffer has its final size
    // Taken after the warm-up encode, so growing the buffer is not charged to the messages.
    const uint64_t before = static_cast<std::uint64_t>(g_allocations.load());
    for (auto _ : state) {
        writer.ResetPosition();
        benchmark::DoNotOptimize(writer.SerializeData(kPlayer));
        // Makes the compiler treat the buffer as observed, so the writes of a pass cannot be
        // dropped because the next pass overwrites them.
        benchmark::ClobberMemory();
    }
    // An average over the iterations: 5 allocations in 1000 messages would show as 0.005. main
    // looks this counter up by its exact name.
    state.counters["allocs/msg"] =
        static_cast<double>(static_cast<std::uint64_t>(g_allocations.load()) - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_Ours_Encode);

void BM_Ours_Decode(benchmark::State& state) {
    Serializer writer(256);
    writer.SerializeData(kPlayer);
    // Encoded once, before the timing starts, so the loop measures building the reader and the
    // record and decoding, with no encoding.
    const std::vector<uint8_t> bytes = writer.CopyData();
    for (auto _ : state) {
        Serializer reader{std::span<const uint8_t>(bytes)};
        PlayerData back;
        reader.DeserializeData(back);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_Ours_Decode);

// ---- msgpack-c -----------------------------------------------------------------------------

void MsgpackPack(msgpack_packer* pk, const PlayerData& p) {
    // A msgpack string is a length header followed by the raw bytes, without a terminator; both
    // calls must give the same size.
    auto str = [&](const std::string& s) {
        msgpack_pack_str(pk, s.size());
        msgpack_pack_str_body(pk, s.data(), s.size());
    };
    // The number of top-level values that follow. It must match the calls below and the check in
    // MsgpackUnpack, which reads by position: a new field changes both counts and shifts the
    // indices after it.
    msgpack_pack_array(pk, 24);
    msgpack_pack_int32(pk, p.Id);
    str(p.Name);
    str(p.CountryCode);
    msgpack_pack_int64(pk, p.CreationDate.Ticks);
    msgpack_pack_int64(pk, p.LastLoginDate.Ticks);
    msgpack_pack_int16(pk, p.LoginDays);
    msgpack_pack_int16(pk, p.LoginsLastDay);
    msgpack_pack_int32(pk, p.Xp);
    msgpack_pack_uint8(pk, p.MaximumEnergy);
    msgpack_pack_uint8(pk, p.SwingPower);
    msgpack_pack_uint8(pk, p.FlyEnergyBoost);
    msgpack_pack_uint8(pk, p.RestorationRate);
    msgpack_pack_uint8(pk, p.AutoTarget);
    msgpack_pack_int32(pk, p.Spiders);
    // The nested array counts as one of the 24 values, however many accessories it holds.
    msgpack_pack_array(pk, p.Accessories.size());
    for (const auto a : p.Accessories) {
        msgpack_pack_int32(pk, static_cast<int32_t>(a));
    }
    msgpack_pack_uint8(pk, p.Milestone);
    msgpack_pack_int32(pk, p.RecordDistance);
    p.SpiderMenuChecked ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
    p.IntroPlayed ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
    p.TutorialCompleted ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
    p.VideoWatched ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
    // OwnAds is empty in the sample, so this writes a header with length 0 and no bytes, yet still
    // fills its place at index 21.
    msgpack_pack_bin(pk, p.OwnAds.size());
    msgpack_pack_bin_body(pk, p.OwnAds.data(), p.OwnAds.size());
    msgpack_pack_int32(pk, static_cast<int32_t>(p.SelectedSpider));
    msgpack_pack_uint8(pk, p.SelectedAccessory);
}

bool MsgpackUnpack(const msgpack_object& o, PlayerData& p) {
    // Rejects a wrong outer shape before p is touched, and keeps the fixed indices up to f[23]
    // within the array.
    if (o.type != MSGPACK_OBJECT_ARRAY || o.via.array.size != 24) {
        return false;
    }
    const msgpack_object* f = o.via.array.ptr;
    // msgpack-c keeps non-negative integers in u64 and negative ones in i64, whatever signed type
    // was packed. The Id 48213 therefore arrives through u64 and is cast.
    auto i64 = [](const msgpack_object& x) {
        return x.type == MSGPACK_OBJECT_NEGATIVE_INTEGER ? x.via.i64 : static_cast<int64_t>(x.via.u64);
    };
    // The text in the object is not terminated, so the copy needs its explicit size.
    auto str = [](const msgpack_object& x) { return std::string(x.via.str.ptr, x.via.str.size); };
    p.Id = static_cast<int32_t>(i64(f[0]));
    p.Name = str(f[1]);
    p.CountryCode = str(f[2]);
    p.CreationDate.Ticks = i64(f[3]);
    p.LastLoginDate.Ticks = i64(f[4]);
    p.LoginDays = static_cast<int16_t>(i64(f[5]));
    p.LoginsLastDay = static_cast<int16_t>(i64(f[6]));
    p.Xp = static_cast<int32_t>(i64(f[7]));
    p.MaximumEnergy = static_cast<uint8_t>(i64(f[8]));
    p.SwingPower = static_cast<uint8_t>(i64(f[9]));
    p.FlyEnergyBoost = static_cast<uint8_t>(i64(f[10]));
    p.RestorationRate = static_cast<uint8_t>(i64(f[11]));
    p.AutoTarget = static_cast<uint8_t>(i64(f[12]));
    p.Spiders = static_cast<int32_t>(i64(f[13]));
    // Sized first, because the loop assigns by index.
    p.Accessories.resize(f[14].via.array.size);
    for (uint32_t k = 0; k < f[14].via.array.size; ++k) {
        p.Accessories[k] = static_cast<AccessoryStatus>(i64(f[14].via.array.ptr[k]));
    }
    p.Milestone = static_cast<uint8_t>(i64(f[15]));
    p.RecordDistance = static_cast<int32_t>(i64(f[16]));
    p.SpiderMenuChecked = f[17].via.boolean;
    p.IntroPlayed = f[18].via.boolean;
    p.TutorialCompleted = f[19].via.boolean;
    p.VideoWatched = f[20].via.boolean;
    p.OwnAds.assign(f[21].via.bin.ptr, f[21].via.bin.ptr + f[21].via.bin.size);
    p.SelectedSpider = static_cast<SpiderType>(i64(f[22]));
    p.SelectedAccessory = static_cast<uint8_t>(i64(f[23]));
    return true;
}

void BM_Msgpack_EncodeDecode(benchmark::State& state) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer packer;
    msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    for (auto _ : state) {
        // Sets the length back to zero but keeps the memory, as ResetPosition lets our writer
        // reuse its buffer.
        msgpack_sbuffer_clear(&buffer);
        MsgpackPack(&packer, kPlayer);
        // Must start at 0 in each pass: msgpack_unpack_next reads from this offset and moves it
        // past the message.
        size_t offset = 0;
        msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset);
        PlayerData back;
        // Copies the values out, so back does not depend on the buffer or on memory owned by
        // unpacked.
        MsgpackUnpack(unpacked.data, back);
        benchmark::DoNotOptimize(back);
    }
    // The C interface has no destructors, so the unpacked result and the buffer are released by
    // hand.
    msgpack_unpacked_destroy(&unpacked);
    msgpack_sbuffer_destroy(&buffer);
}
BENCHMARK(BM_Msgpack_EncodeDecode);

// ---- protobuf ------------------------------------------------------------------------------

void ToProto(const PlayerData& p, wispmarsh_bench::PlayerRecord& m) {
    m.set_id(p.Id);
    m.set_name(p.Name);
    m.set_country_code(p.CountryCode);
    m.set_creation_date(p.CreationDate.Ticks);
    m.set_last_login_date(p.LastLoginDate.Ticks);
    m.set_login_days(p.LoginDays);
    m.set_logins_last_day(p.LoginsLastDay);
    m.set_xp(p.Xp);
    m.set_maximum_energy(p.MaximumEnergy);
    m.set_swing_power(p.SwingPower);
    m.set_fly_energy_boost(p.FlyEnergyBoost);
    m.set_restoration_rate(p.RestorationRate);
    m.set_auto_target(p.AutoTarget);
    m.set_spiders(p.Spiders);
    // add_accessories appends, so without the clear a second call on the same message would hold
    // 60 entries instead of 30.
    m.clear_accessories();
    for (const auto a : p.Accessories) {
        m.add_accessories(static_cast<int32_t>(a));
    }
    m.set_milestone(p.Milestone);
    m.set_record_distance(p.RecordDistance);
    m.set_spider_menu_checked(p.SpiderMenuChecked);
    m.set_intro_played(p.IntroPlayed);
    m.set_tutorial_completed(p.TutorialCompleted);
    m.set_video_watched(p.VideoWatched);
    // The setter takes a string, so the bytes go through a temporary one, which is part of the
    // measured conversion.
    m.set_own_ads(std::string(p.OwnAds.begin(), p.OwnAds.end()));
    m.set_selected_spider(static_cast<int32_t>(p.SelectedSpider));
    m.set_selected_accessory(p.SelectedAccessory);
}

void FromProto(const wispmarsh_bench::PlayerRecord& m, PlayerData& p) {
    p.Id = m.id();
    p.Name = m.name();
    p.CountryCode = m.country_code();
    p.CreationDate.Ticks = m.creation_date();
    p.LastLoginDate.Ticks = m.last_login_date();
    // protobuf has no 8-bit or 16-bit integer fields, so the narrow members come back as wider
    // ones and are cast down.
    p.LoginDays = static_cast<int16_t>(m.login_days());
    p.LoginsLastDay = static_cast<int16_t>(m.logins_last_day());
    p.Xp = m.xp();
    p.MaximumEnergy = static_cast<uint8_t>(m.maximum_energy());
    p.SwingPower = static_cast<uint8_t>(m.swing_power());
    p.FlyEnergyBoost = static_cast<uint8_t>(m.fly_energy_boost());
    p.RestorationRate = static_cast<uint8_t>(m.restoration_rate());
    p.AutoTarget = static_cast<uint8_t>(m.auto_target());
    p.Spiders = m.spiders();
    // accessories_size() returns an int, hence the casts to size_t for the vector.
    p.Accessories.resize(static_cast<size_t>(m.accessories_size()));
    for (int k = 0; k < m.accessories_size(); ++k) {
        p.Accessories[static_cast<size_t>(k)] = static_cast<AccessoryStatus>(m.accessories(k));
    }
    p.Milestone = static_cast<uint8_t>(m.milestone());
    p.RecordDistance = m.record_distance();
    p.SpiderMenuChecked = m.spider_menu_checked();
    p.IntroPlayed = m.intro_played();
    p.TutorialCompleted = m.tutorial_completed();
    p.VideoWatched = m.video_watched();
    p.OwnAds.assign(m.own_ads().begin(), m.own_ads().end());
    p.SelectedSpider = static_cast<SpiderType>(m.selected_spider());
    p.SelectedAccessory = static_cast<uint8_t>(m.selected_accessory());
}

// The application's record in and out, as with our serializer.
void BM_Protobuf_EncodeDecode(benchmark::State& state) {
    // Never resized, so 512 must stay at or above the encoded size if the sample grows.
    std::vector<uint8_t> buffer(512);
    for (auto _ : state) {
        // Both messages are built anew in each pass, so their construction and the copies to and
        // from PlayerData count towards the time.
        wispmarsh_bench::PlayerRecord out;
        ToProto(kPlayer, out);
        // The exact size serves twice: as the length to write and as the length to parse.
        const int size = static_cast<int>(out.ByteSizeLong());
        out.SerializeToArray(buffer.data(), size);
        wispmarsh_bench::PlayerRecord in;
        in.ParseFromArray(buffer.data(), size);
        PlayerData back;
        FromProto(in, back);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_Protobuf_EncodeDecode);

// protobuf's best case: its message is the model and both messages are reused.
void BM_Protobuf_EncodeDecode_MessageReused(benchmark::State& state) {
    std::vector<uint8_t> buffer(512);
    wispmarsh_bench::PlayerRecord out;
    // Converted once outside the loop, so just sizing, writing and parsing are timed.
    ToProto(kPlayer, out);
    wispmarsh_bench::PlayerRecord in;
    for (auto _ : state) {
        const int size = static_cast<int>(out.ByteSizeLong());
        out.SerializeToArray(buffer.data(), size);
        // Parsing clears the message first, so the fields do not pile up from pass to pass, while
        // its memory can be used again.
        in.ParseFromArray(buffer.data(), size);
        benchmark::DoNotOptimize(in);
    }
}
BENCHMARK(BM_Protobuf_EncodeDecode_MessageReused);

// ---- memcpy of as many bytes, out and back ------------------------------------------------

void BM_Memcpy_SameBytes(benchmark::State& state) {
    // Uses the real encoded length, so the baseline moves as much data as our serializer does.
    const size_t n = OurSize();
    std::vector<uint8_t> src(n, 0x5A), mid(n), dst(n);
    for (auto _ : state) {
        std::memcpy(mid.data(), src.data(), n);
        // Forces the first copy to be completed in memory; otherwise the compiler could fold the
        // two copies into one.
        benchmark::ClobberMemory();
        std::memcpy(dst.data(), mid.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy_SameBytes);

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argc and argv; it has to come before the benchmarks
    // run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Fills the reporter with the times and counters, so the ratios can be printed after this call
    // and not before.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nplayer record: %zu bytes on the wire\n", OurSize());
    // The names must match the benchmark functions exactly. If a filter left one of the two out,
    // its time reads as 0 and the line is not printed. Times of 3000 and 1000 ns would print
    // 3.00x.
    reporter.PrintRatio("msgpack-c encode+decode / ours (goal >= 3):", "BM_Msgpack_EncodeDecode",
                        "BM_Ours_EncodeDecode");
    reporter.PrintRatio("protobuf encode+decode / ours (goal >= 3):", "BM_Protobuf_EncodeDecode",
                        "BM_Ours_EncodeDecode");
    reporter.PrintRatio("protobuf, messages reused / ours:", "BM_Protobuf_EncodeDecode_MessageReused",
                        "BM_Ours_EncodeDecode");
    // Here ours stands in the slow place, so a smaller figure is better, unlike in the lines
    // above.
    reporter.PrintRatio("ours / memcpy of the same bytes (cost over a copy):", "BM_Ours_EncodeDecode",
                        "BM_Memcpy_SameBytes");
    // Counter also gives 0 when the encode benchmark was not run, so the figure has meaning just
    // for a run that includes it.
    std::printf("%-58s %8.2f\n", "heap allocations per encode (steady state, goal 0):",
                reporter.Counter("BM_Ours_Encode", "allocs/msg"));
    benchmark::Shutdown();
    return 0;
}
