#pragma once
// The kit's reusable page fetch bridge for browser builds: one instance per user, added as its
// child. Requests go to paths of the page's own origin with the page's session and a marker header;
// every reply, whatever its id, comes back through `response_received(request_id, response_code,
// payload, error)`, and users keep the id they were given.
#include <cstdint>
#include <memory>
#include <string>

#include "plume/node.hpp"
#include "plume/page_bridge.hpp"
#include "plume/variant.hpp"

namespace corvane {

class CorvaneWebSessionTransport : public plume::Node {
public:
    static constexpr const char* OBJECT_NAME = "CorvaneWebSessionTransport";
    static constexpr const char* DEFAULT_HEADER_NAME = "X-CORVANE-Game-Web";
    // Refusals of request_json, in the order they are checked.
    static constexpr int64_t REFUSED_NOT_BROWSER = -1;
    static constexpr int64_t REFUSED_PATH = -2;
    static constexpr int64_t REFUSED_METHOD = -3;
    static constexpr int64_t REFUSED_NO_PAGE = -4;

    CorvaneWebSessionTransport();
    ~CorvaneWebSessionTransport() override;
    std::string class_name() const override { return "CorvaneWebSessionTransport"; }

    // The marker header: the name keeps its letters, digits and "-" (at most 80), the value is
    // trimmed and cut to 160; an empty result falls back to the defaults. A browser build installs
    // the page object then.
    void configure(const std::string& header_name, const std::string& header_value = "1");
    bool is_available() const;
    // A request id (1 or more), or a negative refusal; no page call happens on a refusal.
    int64_t request_json(const std::string& method, const std::string& path,
                         const plume::Dictionary& body = plume::Dictionary());

    // The page's callback: (request id, status, body text, error text).
    void receive(const plume::Array& args);

    // The page this transport speaks to; plume's page unless a test sets one.
    void set_page(std::shared_ptr<plume::PageBridge> page) { page_ = std::move(page); }
    // Where the counter stands: the id the last request took.
    int64_t last_id() const { return last_id_; }
    void set_last_id(int64_t id) { last_id_ = id; }

    std::string custom_header_name = DEFAULT_HEADER_NAME;
    std::string custom_header_value = "1";

    static const std::string& page_script();

private:
    bool install();
    std::shared_ptr<plume::PageBridge> page() const;

    std::shared_ptr<plume::PageBridge> page_;
    std::shared_ptr<plume::PageObject> object_;
    std::shared_ptr<plume::PageCallback> callback_;
    std::shared_ptr<CorvaneWebSessionTransport*> alive_;
    int64_t last_id_ = 0;
};

}  // namespace corvane
