// libFuzzer target for what the server takes from clients: browser packets, reliable events,
// movement input, admission requests and pings, each decoded and dispatched as the server node
// receives it, so a hostile client's record gives a struct or a counted refusal, never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include "protocol_fuzz_common.hpp"

using namespace marrowby::protocol;

namespace {

// The same record checked as a bridge message and dispatched as an action.
void bridge_message(const plume::Variant& record) {
    protocol_fuzz::check_family<BridgeMessage>(record);
    protocol_fuzz::dispatch_all<Action>(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return protocol_fuzz::check_one_of(
        data, size,
        {protocol_fuzz::family<BrowserClientPacket>, protocol_fuzz::family<ClientEvent>,
         protocol_fuzz::check_record<InputPacket>, protocol_fuzz::check_record<AdmissionPayload>,
         protocol_fuzz::check_record<PingRecord>, bridge_message});
}

#include "fuzz_replay.hpp"
