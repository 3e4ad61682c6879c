// The byte encoding of values and the record-size measure, on records shaped like the state
// stream's: a delta of about 1050 bytes (the largest a native member gets) and a full snapshot of
// about 64 KiB (the packet limit). Goals: encode and decode of the delta each within 4 us; the
// size of the snapshot within 80 us and at least 3x faster than writing its text (BM_SnapshotWrite);
// a crafted 64 KiB packet (every one of 64 nested lists claiming as many items as bytes are left)
// refused within 3x the delta's decode (BM_CraftedNestingRefused against BM_DeltaDecode).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plume/bytes_codec.hpp"
#include "plume/json.hpp"
#include "plume/variant.hpp"

using namespace plume;

namespace {

Dictionary enemy_row(int i) {
    return Dictionary{{"uid", "enemy_" + std::to_string(1000 + i)},
                      {"kind", i % 3 ? "walker" : "screamer"},
                      {"x", 312.25 + i * 17.5},
                      {"y", 96.75 - i * 3.125},
                      {"hp", 40 - i % 7},
                      {"state", i % 2 ? "chase" : "idle"},
                      {"facing", (i % 4) * 0.5 - 1.0}};
}

// A delta: tick, the players' motion and as many enemy-motion rows as fit in 1050 bytes.
Dictionary delta_record() {
    Dictionary d;
    d["type"] = "delta";
    d["server_tick"] = int64_t{48213};
    d["room"] = "ward_b";
    Array players;
    for (int p = 0; p < 3; ++p)
        players.push_back(Dictionary{{"peer", 2 + p}, {"x", 640.5 - p * 40}, {"y", 360.25 + p}, {"aim", 0.785398}});
    d["players"] = players;
    Array enemies;
    d["enemies"] = enemies;
    for (int i = 0;; ++i) {
        enemies.push_back(Dictionary{{"uid", "enemy_" + std::to_string(1000 + i)},
                                     {"x", 312.25 + i * 17.5},
                                     {"y", 96.75 - i * 3.125},
                                     {"hp", 40 - i % 7}});
        if (json_compact_size(d) > 1050) {
            enemies.pop_back();
            break;
        }
    }
    return d;
}

// A full snapshot up to 64 KiB: enemies, pickups, reports and crates.
Dictionary snapshot_record() {
    Dictionary s;
    s["type"] = "snapshot";
    s["server_tick"] = int64_t{48220};
    s["phase"] = "running";
    Array enemies, pickups, reports;
    s["enemies"] = enemies;
    s["pickups"] = pickups;
    s["reports"] = reports;
    for (int i = 0; json_compact_size(s) < 65536 - 400; ++i) {
        enemies.push_back(enemy_row(i));
        if (i % 4 == 0)
            pickups.push_back(
                Dictionary{{"id", "pickup_" + std::to_string(i)}, {"x", i * 2.5}, {"y", 700.0 - i}, {"value", 25}});
        if (i % 9 == 0)
            reports.push_back(Dictionary{
                {"id", i}, {"text", "Noise in \"ward B\" — room " + std::to_string(i)}, {"urgent", i % 2 == 0}});
    }
    return s;
}

const Variant& delta() {
    static const Variant d = delta_record();
    return d;
}
const Variant& snapshot() {
    static const Variant s = snapshot_record();
    return s;
}

void report_sizes() {
    static bool once = [] {
        std::printf("delta record: %zu bytes of JSON, %zu encoded; snapshot: %zu bytes of JSON, %zu encoded\n",
                    json_write(delta()).size(), encode_bytes(delta()).bytes.size(), json_write(snapshot()).size(),
                    encode_bytes(snapshot()).bytes.size());
        if (json_compact_size(snapshot()) != json_write(snapshot()).size()) std::abort();
        return true;
    }();
    (void)once;
}

void BM_DeltaEncode(benchmark::State& state) {
    report_sizes();
    for (auto _ : state) {
        BytesEncodeResult r = encode_bytes(delta());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DeltaEncode);

void BM_DeltaDecode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = encode_bytes(delta()).bytes;
    for (auto _ : state) {
        BytesDecodeResult r = decode_bytes(bytes, 65536);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DeltaDecode);

// A browser member's delta packet once the delta has been encoded for its budget: its envelope
// encoded from the record again (0) or made from that encoding (1), the same bytes either way.
void BM_BrowserDeltaEnvelope(benchmark::State& state) {
    const bool from_bytes = state.range(0) != 0;
    const std::vector<uint8_t> own = encode_bytes(delta()).bytes;
    const Dictionary envelope{{"type", "delta"}, {"payload", delta()}};
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (from_bytes) {
            benchmark::DoNotOptimize(encode_bytes_enveloped("type", "delta", "payload", own, out));
        } else {
            out.clear();
            benchmark::DoNotOptimize(encode_bytes_append(envelope, out));
        }
    }
    if (out != encode_bytes(envelope).bytes) std::abort();
    state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_BrowserDeltaEnvelope)->Arg(0)->Arg(1);

// What a peer can send for nothing: 65 nested lists, each claiming all the bytes left as items,
// padded to 64 KiB. Refused for its depth; it must cost no more than reading a real packet.
std::vector<uint8_t> crafted_nesting() {
    std::vector<uint8_t> bytes{BYTES_FORMAT_VERSION};
    const auto varint = [&](uint64_t u) {
        while (u >= 0x80) {
            bytes.push_back(static_cast<uint8_t>(u | 0x80));
            u >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(u));
    };
    for (int level = 0; level <= BYTES_MAX_DEPTH; ++level) {
        bytes.push_back(0x0a);  // a list, its count after the tag
        varint(65536 - bytes.size() - 4);
    }
    bytes.resize(65536, 0);
    return bytes;
}

void BM_CraftedNestingRefused(benchmark::State& state) {
    const std::vector<uint8_t> bytes = crafted_nesting();
    for (auto _ : state) {
        BytesDecodeResult r = decode_bytes(bytes, 65536);
        if (r.ok()) std::abort();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CraftedNestingRefused);

void BM_SnapshotCompactSize(benchmark::State& state) {
    report_sizes();
    for (auto _ : state) {
        size_t n = json_compact_size(snapshot(), 65536);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_SnapshotCompactSize);

void BM_SnapshotWrite(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = json_write(snapshot());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnapshotWrite);

}  // namespace

BENCHMARK_MAIN();
