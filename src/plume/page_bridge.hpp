#pragma once
// The page a browser build runs in, as the program reaches it: run script text in the page, take a
// handle to a named object on its window and call its functions, and hand the page callbacks that
// it invokes with all their arguments as one list. Native builds have no page; a test may put a
// page of its own in place.
#include <functional>
#include <memory>
#include <string>

#include "plume/object.hpp"
#include "plume/variant.hpp"

namespace plume {

// A function the page can call back; it sits in the argument list of a page call as an object.
class PageCallback : public Object {
public:
    using Fn = std::function<void(const Array& args)>;
    explicit PageCallback(Fn fn) : fn_(std::move(fn)) {}
    std::string class_name() const override { return "PageCallback"; }
    // Called by the page, on the main thread, between frames.
    void invoke(const Array& args) const {
        if (fn_) fn_(args);
    }

private:
    Fn fn_;
};

// A handle to one object of the page's window.
class PageObject {
public:
    virtual ~PageObject() = default;
    // Calls the object's function by name with the arguments; false when it has no such function.
    virtual bool call(const std::string& function, const Array& args) = 0;
};

class PageBridge {
public:
    virtual ~PageBridge() = default;
    // Runs the script in the page; its value (null when it gave none or failed).
    virtual Variant evaluate(const std::string& script) = 0;
    // The window's object of that name; null when the page holds none.
    virtual std::shared_ptr<PageObject> get_object(const std::string& name) = 0;
    // A callback the page can be handed; null when the page cannot make one.
    virtual std::shared_ptr<PageCallback> create_callback(PageCallback::Fn fn) = 0;
};

// The program's page: none outside a browser.
std::shared_ptr<PageBridge> page_bridge();
void set_page_bridge(std::shared_ptr<PageBridge> bridge);

}  // namespace plume
