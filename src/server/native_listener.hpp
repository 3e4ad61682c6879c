#pragma once
// The server node's view of the native reliable-UDP listener: what it configures, starts and
// drains. The kit's dedicated-server listener stands behind it; until that is in the build, the
// stand-in below answers `start` by the listener's own rules (identity, signing secret, service
// root) and opens no port.
#include <string>

#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace marrowby {

class NativeListener : public plume::Node {
public:
    virtual void configure(const plume::Dictionary& options) = 0;
    // 0 when listening; 3 not configured; 4 no usable secret or service root; else the port's failure.
    virtual int start(int port, const std::string& bind_address) = 0;
    virtual void begin_drain(bool offline) = 0;
    virtual bool is_draining() const = 0;
};

class StandInNativeListener final : public NativeListener {
public:
    StandInNativeListener();
    std::string class_name() const override { return "StandInNativeListener"; }
    void configure(const plume::Dictionary& options) override;
    int start(int port, const std::string& bind_address) override;
    void begin_drain(bool offline) override;
    bool is_draining() const override { return draining_; }

private:
    plume::Dictionary options_;
    bool draining_ = false;
};

}  // namespace marrowby
