#include "plume/websocket.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include "plume/format.hpp"

namespace plume {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// What the poll hands out, in order; links outlive their owner only inside aborted handlers,
// which must then put nothing here. A message's bytes travel in the vector they were read into:
// the caller's event gives its last one back on the next call, and reads refill those, so a
// steady stream of messages neither copies nor allocates.
struct EventSink {
    std::vector<WebSocketEvent> events;
    size_t head = 0;
    std::vector<std::vector<uint8_t>> spare;
    bool alive = true;

    // Enough for a pass of messages from every peer; a spare above the size is let go.
    static constexpr size_t MAX_SPARE = 256;
    static constexpr size_t MAX_SPARE_CAPACITY = 16384;

    void push(WebSocketEvent event) {
        if (alive) events.push_back(std::move(event));
    }
    // Hands the read message on and leaves `bytes` empty, with room for the next one when a
    // spare waits.
    void push_message(int64_t peer_id, std::vector<uint8_t>& bytes) {
        if (!alive) return;
        WebSocketEvent& event = events.emplace_back();
        event.peer_id = peer_id;
        event.data.swap(bytes);
        if (!spare.empty()) {
            bytes.swap(spare.back());
            spare.pop_back();
        }
    }
    bool next(WebSocketEvent& event) {
        if (head == events.size()) return false;
        std::vector<uint8_t>& given_back = event.data;
        if (given_back.capacity() > 0 && given_back.capacity() <= MAX_SPARE_CAPACITY && spare.size() < MAX_SPARE) {
            given_back.clear();
            spare.push_back(std::move(given_back));
        }
        event = std::move(events[head++]);
        if (head == events.size()) {
            events.clear();
            head = 0;
        } else if (head >= 64 && head * 2 >= events.size()) {
            // A caller that takes only some each frame never empties the list: drop what it took.
            events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        return true;
    }
};

// A growable buffer over a byte vector, as Beast reads a whole message into it.
class VectorBuffer {
public:
    using const_buffers_type = asio::const_buffer;
    using mutable_buffers_type = asio::mutable_buffer;

    explicit VectorBuffer(std::vector<uint8_t>& bytes) : bytes_(&bytes), size_(bytes.size()) {}
    size_t size() const { return size_; }
    size_t max_size() const { return bytes_->max_size(); }
    size_t capacity() const { return bytes_->capacity(); }
    const_buffers_type data() const { return {bytes_->data(), size_}; }
    mutable_buffers_type data() { return {bytes_->data(), size_}; }
    const_buffers_type cdata() const { return {bytes_->data(), size_}; }
    mutable_buffers_type prepare(size_t n) {
        bytes_->resize(size_ + n);
        return {bytes_->data() + size_, n};
    }
    void commit(size_t n) {
        size_ += std::min(n, bytes_->size() - size_);
        bytes_->resize(size_);
    }
    void consume(size_t n) {
        n = std::min(n, size_);
        bytes_->erase(bytes_->begin(), bytes_->begin() + static_cast<std::ptrdiff_t>(n));
        size_ -= n;
    }

private:
    std::vector<uint8_t>* bytes_;
    size_t size_;
};

// Small messages go out at once: without it a message written while the last one waits for its
// acknowledgement is held back by up to the peer's delayed-acknowledgement time (40 ms here).
template <class Socket>
void no_delay(Socket& socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
}

// Past this many bytes the system holds unsent, writes wait: a stream to a peer that stopped
// reading stops moving once that peer's receive buffer is full, not megabytes later.
template <class Socket>
void bound_unsent(Socket& socket, size_t bytes) {
#ifdef TCP_NOTSENT_LOWAT
    const int value = static_cast<int>(std::min<size_t>(bytes, INT32_MAX));
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, sizeof value);
#else
    (void)socket;
    (void)bytes;
#endif
}

std::string why(const error_code& ec) {
    if (ec == websocket::error::closed) return "closed";
    if (ec == beast::error::timeout) return "timed out";
    if (ec == websocket::error::message_too_big || ec == http::error::buffer_overflow) return "message too big";
    if (ec == websocket::error::upgrade_declined) return "handshake refused";
    return ec.message();
}

// The TCP socket at the bottom of a stream, whether a timed beast stream lies over it or not.
template <class Stream>
auto& tcp_socket_of(Stream& stream) {
    auto& lowest = beast::get_lowest_layer(stream);
    if constexpr (requires { lowest.socket(); }) return lowest.socket();
    else return lowest;
}

// The server's peers sit on the bare socket with the context's own executor: the websocket
// stream times its handshakes itself, and every read skips the timed layer's bookkeeping and the
// type-erased executor.
using ServerSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

// The server's socket as its WebSocket stream reads it, noting whether the last read took all the
// system held (it asked for more than came). A peer that sends about once a frame then has its
// next read started at the next servicing pass, where it finds that message at once, in place of
// an attempt now that finds nothing and a second trip through the reactor later.
class NotingSocket {
public:
    using executor_type = ServerSocket::executor_type;
    using next_layer_type = ServerSocket;

    explicit NotingSocket(ServerSocket socket) : socket_(std::move(socket)) {}
    executor_type get_executor() noexcept { return socket_.get_executor(); }
    ServerSocket& next_layer() { return socket_; }
    const ServerSocket& next_layer() const { return socket_; }
    bool drained() const { return drained_; }
    // Bytes read from the socket so far.
    uint64_t received() const { return received_; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return socket_.async_read_some(
            buffers, Noted<std::decay_t<Handler>>{std::forward<Handler>(handler), this, asio::buffer_size(buffers)});
    }
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return socket_.async_write_some(buffers, std::forward<Handler>(handler));
    }
    template <class Buffers>
    size_t read_some(const Buffers& buffers, error_code& ec) {
        return socket_.read_some(buffers, ec);
    }
    template <class Buffers>
    size_t write_some(const Buffers& buffers, error_code& ec) {
        return socket_.write_some(buffers, ec);
    }

private:
    template <class Handler>
    struct Noted {
        Handler handler;
        NotingSocket* owner;
        size_t wanted;
        void operator()(const error_code& ec, size_t n) {
            owner->drained_ = ec || n < wanted;
            owner->received_ += n;
            std::move(handler)(ec, n);
        }
    };

    ServerSocket socket_;
    bool drained_ = false;
    uint64_t received_ = 0;
};

// The length of a client's frame header (masked) before a payload of n bytes.
constexpr size_t masked_header_size(size_t n) { return 2 + 4 + (n < 126 ? 0 : n <= 0xffff ? 2 : 8); }

// The closing handshake ends on the socket itself.
[[maybe_unused]] void teardown(beast::role_type role, NotingSocket& stream, error_code& ec) {
    websocket::teardown(role, stream.next_layer(), ec);
}
template <class Handler>
void async_teardown(beast::role_type role, NotingSocket& stream, Handler&& handler) {
    websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// One open (or opening) WebSocket of either end, whatever lies below it.
class LinkBase {
public:
    virtual ~LinkBase() = default;
    virtual bool send(std::span<const uint8_t> data, WebSocketDelivery delivery) = 0;
    virtual void request_close() = 0;
    // Drops the TCP connection now; no event follows.
    virtual void drop() = 0;
    virtual bool is_open() const = 0;
};

template <class Stream>
class Link final : public LinkBase, public std::enable_shared_from_this<Link<Stream>> {
public:
    Link(Stream stream, int64_t id, std::shared_ptr<EventSink> sink, WebSocketLimits limits)
        : ws(std::move(stream)), id_(id), sink_(std::move(sink)), limits_(limits) {}

    // Server and client set the stream up the same way once TCP (and TLS) stand.
    void configure_stream() {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::milliseconds(limits_.handshake_timeout_ms);
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        if constexpr (requires { beast::get_lowest_layer(ws).expires_never(); })
            beast::get_lowest_layer(ws).expires_never();
        ws.set_option(timeout);
        ws.read_message_max(limits_.read_message_max);
        ws.binary(true);
    }

    void opened() {
        open_ = true;
        sink_->push(WebSocketEvent{WebSocketEvent::Kind::OPENED, id_, {}, {}});
        read_next(this->shared_from_this());
    }

    // Ends the link and says why; `report` is whether a CLOSED event goes out even for a link
    // that never opened (the client's own link).
    void end(const std::string& reason) {
        if (ended_) return;
        ended_ = true;
        queue_.clear();
        queued_bytes_ = 0;
        held.reset();
        error_code ignored;
        tcp_socket_of(ws).close(ignored);
        if (open_ || report_unopened_close) sink_->push(WebSocketEvent{WebSocketEvent::Kind::CLOSED, id_, {}, reason});
        open_ = false;
        if (on_end) {
            auto callback = std::move(on_end);
            callback(id_, reason);
        }
    }

    bool send(std::span<const uint8_t> data, WebSocketDelivery delivery) override {
        if (!open_ || ended_ || close_wanted_) return false;
        if (!writing_ && queue_.empty()) last_progress_ = std::chrono::steady_clock::now();
        if (queue_.size() >= limits_.max_queued_messages || queued_bytes_ + data.size() > limits_.max_queued_bytes) {
            if (delivery == WebSocketDelivery::RELIABLE) request_close();
            return false;
        }
        queue_.emplace_back(data.begin(), data.end());
        queued_bytes_ += data.size();
        pump();
        return true;
    }

    void request_close() override {
        if (ended_) return;
        close_wanted_ = true;
        // Without a read under way the peer's close answer would go unread.
        if (open_ && !reading_now_) read_next(this->shared_from_this());
        pump();
    }

    void drop() override {
        on_end = nullptr;
        report_unopened_close = false;
        open_ = false;
        end("dropped");
    }

    bool is_open() const override { return open_ && !ended_; }

    // A write (or the closing handshake) under way that has not moved for `limit`.
    bool stalled(std::chrono::steady_clock::time_point now, std::chrono::milliseconds limit) const {
        return writing_ && !ended_ && now - last_progress_ >= limit;
    }

    Stream ws;
    // Whatever the link holds for its server while it lives (its place among the connections).
    std::shared_ptr<void> held;
    bool report_unopened_close = false;
    std::function<void(int64_t, const std::string&)> on_end;

    // Where a server link waits whose last read emptied its socket: the server starts its next
    // read at the next servicing pass. Unset (the client's), reads follow each other at once.
    std::vector<std::shared_ptr<Link>>* paused = nullptr;

    // Starts the next read unless one runs or the link has ended.
    static void resume_reading(std::shared_ptr<Link> self) {
        if (!self->reading_now_ && !self->ended_) read_next(std::move(self));
    }

private:
    // The handler carries the one reference that keeps the link alive while a read waits, so
    // reading on costs no count changes.
    static void read_next(std::shared_ptr<Link> self) {
        Link& link = *self;
        link.reading_now_ = true;
        link.message_.clear();
        link.reading_.emplace(link.message_);
        if constexpr (requires { link.ws.next_layer().received(); })
            link.received_before_ = link.ws.next_layer().received();
        link.ws.async_read(*link.reading_, [self = std::move(self)](const error_code& ec, size_t) mutable {
            Link& link = *self;
            link.reading_now_ = false;
            if (link.ended_) return;
            if (ec) {
                link.end(why(ec));
                return;
            }
            const bool pause = link.took_all_there_was();
            link.sink_->push_message(link.id_, link.message_);
            if (pause) link.paused->push_back(std::move(self));
            else read_next(std::move(self));
        });
    }

    // Whether the message just read was, exactly, the whole of what the socket held: one frame
    // read by reads of which the last asked for more than came. Anything less sure (bytes left
    // behind it, fragments, control frames) reads on at once.
    bool took_all_there_was() const {
        if constexpr (requires { ws.next_layer().received(); }) {
            // A close under way needs the read that gets the peer's answer.
            if (!paused || close_wanted_ || !ws.next_layer().drained()) return false;
            const uint64_t read = ws.next_layer().received() - received_before_;
            return read == message_.size() + masked_header_size(message_.size());
        } else {
            return false;
        }
    }

    // One write at a time; the close goes out after the queue.
    void pump() {
        if (writing_ || ended_) return;
        auto self = this->shared_from_this();
        if (queue_.empty()) {
            if (close_wanted_ && !closing_) {
                closing_ = true;
                writing_ = true;
                last_progress_ = std::chrono::steady_clock::now();
                ws.async_close(websocket::close_code::normal, [self](const error_code& ec) {
                    self->writing_ = false;
                    if (self->ended_) return;
                    // Without an error the read under way ends with the peer's close answer.
                    if (ec) self->end(why(ec));
                });
            }
            return;
        }
        writing_ = true;
        ws.async_write(asio::buffer(queue_.front()), [self](const error_code& ec, size_t) {
            self->writing_ = false;
            if (self->ended_) return;
            if (ec) {
                self->end(why(ec));
                return;
            }
            self->queued_bytes_ -= self->queue_.front().size();
            self->queue_.pop_front();
            self->last_progress_ = std::chrono::steady_clock::now();
            self->pump();
        });
    }

    int64_t id_;
    std::shared_ptr<EventSink> sink_;
    WebSocketLimits limits_;
    std::vector<uint8_t> message_;
    std::optional<VectorBuffer> reading_;  // over message_ while a read waits
    uint64_t received_before_ = 0;         // the socket's count when the read began
    std::deque<std::vector<uint8_t>> queue_;
    size_t queued_bytes_ = 0;
    std::chrono::steady_clock::time_point last_progress_{};
    bool open_ = false;
    bool ended_ = false;
    bool reading_now_ = false;
    bool writing_ = false;
    bool close_wanted_ = false;
    bool closing_ = false;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
using PlainLink = Link<PlainStream>;
using TlsLink = Link<TlsStream>;
using ServerLink = Link<websocket::stream<NotingSocket>>;

std::vector<std::string> split_on(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool offers_subprotocol(std::string_view header, std::string_view wanted) {
    if (wanted.empty()) return false;
    for (const std::string& part : split_on(header, ',')) {
        if (strip_edges(part) == wanted) return true;
    }
    return false;
}

}  // namespace

// ---- server ----

namespace {

// How many connections the server holds, in all and by address; each connection holds a place
// that gives itself back when the connection ends, whichever object holds it last.
struct ConnectionCounts {
    size_t total = 0;
    std::unordered_map<std::string, size_t> by_address;
};

struct ConnectionPlace {
    ConnectionPlace(std::shared_ptr<ConnectionCounts> counts, std::string address)
        : counts(std::move(counts)), address(std::move(address)) {
        ++this->counts->total;
        ++this->counts->by_address[this->address];
    }
    ~ConnectionPlace() {
        --counts->total;
        auto it = counts->by_address.find(address);
        if (it != counts->by_address.end() && --it->second == 0) counts->by_address.erase(it);
    }
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    std::shared_ptr<ConnectionCounts> counts;
    std::string address;
};

constexpr std::string_view BUSY_REPLY =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\nRetry-After: 5\r\n\r\n";

}  // namespace

struct WebSocketServer::Impl : std::enable_shared_from_this<WebSocketServer::Impl> {
    // Only the polling thread ever touches it, so it needs no locks.
    asio::io_context context{BOOST_ASIO_CONCURRENCY_HINT_UNSAFE};
    WebSocketServerSettings settings;
    std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();
    tcp::acceptor acceptor{context};
    std::unordered_map<int64_t, std::shared_ptr<ServerLink>> links;  // opening and open
    std::vector<std::shared_ptr<ServerLink>> paused;                 // read on at the next pass
    std::vector<std::shared_ptr<ServerLink>> resuming;
    std::shared_ptr<ConnectionCounts> counts = std::make_shared<ConnectionCounts>();
    int64_t next_id = 1;
    int port = 0;
    bool stopped = false;

    // A connection until its upgrade request has been read and judged.
    struct Handshake {
        Handshake(ServerSocket s, std::shared_ptr<ConnectionPlace> p)
            : socket(std::move(s)), deadline(socket.get_executor()), place(std::move(p)) {}
        ServerSocket socket;
        asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                                   asio::io_context::executor_type>
            deadline;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::response<http::string_body> refusal;
        std::shared_ptr<ConnectionPlace> place;
    };
    std::vector<std::weak_ptr<Handshake>> handshakes;  // upgrade requests being read

    void accept_next() {
        auto self = shared_from_this();
        acceptor.async_accept(context, [self](const error_code& ec, ServerSocket socket) {
            if (self->stopped) return;
            if (!ec) self->admit(std::move(socket));
            if (self->acceptor.is_open()) self->accept_next();
        });
    }

    // A connection past the caps is told so and closed before anything of it is read.
    void admit(ServerSocket socket) {
        error_code ec;
        const std::string address = socket.remote_endpoint(ec).address().to_string();
        if (ec) return;
        const auto same = counts->by_address.find(address);
        const size_t from_address = same == counts->by_address.end() ? 0 : same->second;
        if (counts->total >= settings.limits.max_connections ||
            from_address >= settings.limits.max_connections_per_address) {
            auto held = std::make_shared<ServerSocket>(std::move(socket));
            asio::async_write(*held, asio::buffer(BUSY_REPLY.data(), BUSY_REPLY.size()),
                              [held](const error_code&, size_t) {
                                  error_code ignored;
                                  held->shutdown(tcp::socket::shutdown_both, ignored);
                                  held->close(ignored);
                              });
            return;
        }
        no_delay(socket);
        bound_unsent(socket, settings.limits.unsent_bytes_max);
        auto hs = std::make_shared<Handshake>(std::move(socket), std::make_shared<ConnectionPlace>(counts, address));
        // Kept to be ended with the server: their reads would otherwise hold it for ever.
        std::erase_if(handshakes, [](const std::weak_ptr<Handshake>& h) { return h.expired(); });
        handshakes.push_back(hs);
        read_upgrade(hs);
    }

    // Links whose writes stopped moving: their peer does not read.
    void drop_stalled() {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::milliseconds limit(settings.limits.stalled_write_ms);
        std::vector<std::shared_ptr<ServerLink>> stalled;
        for (const auto& [id, link] : links)
            if (link->stalled(now, limit)) stalled.push_back(link);
        for (auto& link : stalled) link->end("slow consumer");
    }

    void read_upgrade(const std::shared_ptr<Handshake>& hs) {
        auto self = shared_from_this();
        // A request that does not come in time ends the connection.
        hs->deadline.expires_after(std::chrono::milliseconds(settings.limits.handshake_timeout_ms));
        hs->deadline.async_wait([weak = std::weak_ptr<Handshake>(hs)](const error_code& ec) {
            if (ec) return;
            if (auto held = weak.lock()) {
                error_code ignored;
                held->socket.close(ignored);
            }
        });
        http::async_read(hs->socket, hs->buffer, hs->request, [self, hs](const error_code& ec, size_t) {
            if (self->stopped || ec) return;  // the socket closes with the handshake
            if (!websocket::is_upgrade(hs->request) ||
                !offers_subprotocol(std::string(hs->request[http::field::sec_websocket_protocol]),
                                    self->settings.subprotocol)) {
                self->refuse(hs);
                return;
            }
            self->upgrade(hs);
        });
    }

    void refuse(const std::shared_ptr<Handshake>& hs) {
        hs->refusal = http::response<http::string_body>(http::status::bad_request, hs->request.version());
        hs->refusal.set(http::field::connection, "close");
        hs->refusal.body() = "This endpoint speaks WebSocket with its own subprotocol only.\n";
        hs->refusal.prepare_payload();
        http::async_write(hs->socket, hs->refusal, [hs](const error_code&, size_t) {
            error_code ignored;
            hs->socket.shutdown(tcp::socket::shutdown_both, ignored);
            hs->socket.close(ignored);
        });
    }

    void upgrade(const std::shared_ptr<Handshake>& hs) {
        // From here the websocket stream times the rest of the opening handshake.
        hs->deadline.cancel();
        const int64_t id = next_id++;
        auto link = std::make_shared<ServerLink>(websocket::stream<NotingSocket>(std::move(hs->socket)), id, sink,
                                                 settings.limits);
        link->configure_stream();
        link->paused = &paused;
        link->held = std::move(hs->place);
        const std::string subprotocol = settings.subprotocol;
        link->ws.set_option(websocket::stream_base::decorator([subprotocol](websocket::response_type& response) {
            response.set(http::field::sec_websocket_protocol, subprotocol);
        }));
        Impl* owner = this;
        link->on_end = [owner](int64_t ended_id, const std::string&) { owner->links.erase(ended_id); };
        links[id] = link;
        auto self = shared_from_this();
        link->ws.async_accept(hs->request, [self, hs, link](const error_code& ec) {
            if (self->stopped) return;
            if (ec) {
                link->end(why(ec));
                return;
            }
            link->opened();
        });
    }

    void shut_down() {
        stopped = true;
        sink->alive = false;
        error_code ignored;
        acceptor.close(ignored);
        paused.clear();
        for (const auto& weak : handshakes) {
            if (auto hs = weak.lock()) {
                hs->socket.close(ignored);
                hs->deadline.cancel();
            }
        }
        handshakes.clear();
        auto all = std::move(links);
        links.clear();
        for (auto& [id, link] : all) link->drop();
        all.clear();
        // Aborted handlers run now, while everything they reach still exists.
        context.restart();
        context.poll();
    }
};

WebSocketServer::WebSocketServer(WebSocketServerSettings settings) : impl_(std::make_shared<Impl>()) {
    impl_->settings = std::move(settings);
}

WebSocketServer::~WebSocketServer() { impl_->shut_down(); }

int WebSocketServer::listen(int port, const std::string& bind_address) {
    if (port < 0 || port > 65535) return EINVAL;
    error_code ec;
    const auto address = asio::ip::make_address(bind_address, ec);
    if (ec) return EINVAL;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acceptor.close(ignored);
        return ec.value() != 0 ? ec.value() : EIO;
    }
    impl_->port = acceptor.local_endpoint(ec).port();
    impl_->accept_next();
    return 0;
}

int WebSocketServer::local_port() const { return impl_->port; }

void WebSocketServer::poll() {
    Impl& impl = *impl_;
    impl.resuming.swap(impl.paused);
    for (auto& link : impl.resuming) ServerLink::resume_reading(std::move(link));
    impl.resuming.clear();
    if (impl.context.stopped()) impl.context.restart();
    impl.context.poll();
    impl.drop_stalled();
}

bool WebSocketServer::next_event(WebSocketEvent& event) { return impl_->sink->next(event); }

bool WebSocketServer::send(int64_t peer_id, std::span<const uint8_t> data, WebSocketDelivery delivery) {
    auto it = impl_->links.find(peer_id);
    if (it == impl_->links.end()) return false;
    // The link may end inside (a reliable message meeting a full queue); keep it alive meanwhile.
    auto link = it->second;
    return link->send(data, delivery);
}

bool WebSocketServer::close(int64_t peer_id) {
    auto it = impl_->links.find(peer_id);
    if (it == impl_->links.end()) return false;
    auto link = it->second;
    link->request_close();
    return true;
}

bool WebSocketServer::has_peer(int64_t peer_id) const {
    auto it = impl_->links.find(peer_id);
    return it != impl_->links.end() && it->second->is_open();
}

size_t WebSocketServer::peer_count() const {
    size_t n = 0;
    for (const auto& [id, link] : impl_->links) n += link->is_open() ? 1 : 0;
    return n;
}

// ---- client ----

namespace {

struct ParsedUrl {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;
};

bool parse_ws_url(const std::string& url, ParsedUrl& out) {
    std::string rest;
    if (url.rfind("ws://", 0) == 0) rest = url.substr(5);
    else if (url.rfind("wss://", 0) == 0) {
        out.secure = true;
        rest = url.substr(6);
    } else return false;
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    out.target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out.host = authority.substr(1, close - 1);
        const std::string tail = authority.substr(close + 1);
        if (!tail.empty() && tail.front() != ':') return false;
        out.port = tail.empty() ? "" : tail.substr(1);
    } else {
        const size_t colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        out.port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    if (out.port.empty()) out.port = out.secure ? "443" : "80";
    for (char c : out.port) {
        if (c < '0' || c > '9') return false;
    }
    return !out.host.empty();
}

bool is_loopback_host(const std::string& host) {
    if (host == "localhost") return true;
    error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

}  // namespace

struct WebSocketClient::Impl : std::enable_shared_from_this<WebSocketClient::Impl> {
    asio::io_context context{1};
    asio::ssl::context tls{asio::ssl::context::tls_client};
    WebSocketClientSettings settings;
    std::shared_ptr<EventSink> sink = std::make_shared<EventSink>();
    tcp::resolver resolver{context};
    std::shared_ptr<LinkBase> link;
    ParsedUrl url;
    State state = State::IDLE;
    std::string reason;
    bool stopped = false;

    void fail(const std::string& why_text) {
        if (state == State::CLOSED) return;
        state = State::CLOSED;
        reason = why_text;
        if (link) {
            auto held = link;
            held->drop();
        }
        sink->push(WebSocketEvent{WebSocketEvent::Kind::CLOSED, 1, {}, why_text});
    }

    template <class L>
    void watch(const std::shared_ptr<L>& l) {
        l->report_unopened_close = true;
        Impl* owner = this;
        l->on_end = [owner](int64_t, const std::string& why_text) {
            owner->state = State::CLOSED;
            owner->reason = why_text;
        };
    }

    template <class L>
    void handshake(const std::shared_ptr<L>& l) {
        auto self = shared_from_this();
        l->configure_stream();
        const std::string subprotocol = settings.subprotocol;
        l->ws.set_option(websocket::stream_base::decorator([subprotocol](websocket::request_type& request) {
            if (!subprotocol.empty()) request.set(http::field::sec_websocket_protocol, subprotocol);
        }));
        auto response = std::make_shared<websocket::response_type>();
        const std::string host_header = url.host + ":" + url.port;
        l->ws.async_handshake(*response, host_header, url.target, [self, l, response](const error_code& ec) {
            if (self->stopped || self->state == State::CLOSED) return;
            if (ec) {
                l->end(why(ec));
                return;
            }
            if (!self->settings.subprotocol.empty() &&
                std::string((*response)[http::field::sec_websocket_protocol]) != self->settings.subprotocol) {
                l->end("subprotocol refused");
                return;
            }
            if (self->state == State::CONNECTING) self->state = State::OPEN;
            l->opened();
            if (self->state == State::CLOSING) l->request_close();
        });
    }

    void connected(tcp::socket socket) {
        no_delay(socket);
        if (!url.secure) {
            auto l = std::make_shared<PlainLink>(PlainStream(std::move(socket)), 1, sink, settings.limits);
            watch(l);
            link = l;
            handshake(l);
            return;
        }
        auto l =
            std::make_shared<TlsLink>(TlsStream(beast::tcp_stream(std::move(socket)), tls), 1, sink, settings.limits);
        watch(l);
        link = l;
        auto& ssl = l->ws.next_layer();
        if (!SSL_set_tlsext_host_name(ssl.native_handle(), url.host.c_str())) {
            l->end("TLS name refused");
            return;
        }
        ssl.set_verify_mode(asio::ssl::verify_peer);
        ssl.set_verify_callback(asio::ssl::host_name_verification(url.host));
        beast::get_lowest_layer(l->ws).expires_after(std::chrono::milliseconds(settings.limits.handshake_timeout_ms));
        auto self = shared_from_this();
        ssl.async_handshake(asio::ssl::stream_base::client, [self, l](const error_code& ec) {
            if (self->stopped || self->state == State::CLOSED) return;
            if (ec) {
                l->end("TLS failed");
                return;
            }
            self->handshake(l);
        });
    }

    void start() {
        std::string host = url.host;
        std::string port = url.port;
        for (const std::string& mapping : settings.connect_to) {
            const auto parts = split_on(mapping, ':');
            if (parts.size() == 4 && parts[0] == url.host && parts[1] == url.port) {
                host = parts[2];
                port = parts[3];
            }
        }
        auto self = shared_from_this();
        resolver.async_resolve(host, port, [self](const error_code& ec, const tcp::resolver::results_type& results) {
            if (self->stopped || self->state == State::CLOSED) return;
            if (ec) {
                self->fail("cannot resolve");
                return;
            }
            auto socket = std::make_shared<tcp::socket>(self->context);
            asio::async_connect(*socket, results, [self, socket](const error_code& cec, const tcp::endpoint&) {
                if (self->stopped || self->state == State::CLOSED) return;
                if (cec) {
                    self->fail("cannot connect");
                    return;
                }
                self->connected(std::move(*socket));
            });
        });
    }
};

WebSocketClient::WebSocketClient(WebSocketClientSettings settings) : impl_(std::make_shared<Impl>()) {
    impl_->settings = std::move(settings);
}

WebSocketClient::~WebSocketClient() {
    impl_->stopped = true;
    impl_->sink->alive = false;
    impl_->resolver.cancel();
    if (impl_->link) impl_->link->drop();
    impl_->link.reset();
    impl_->context.restart();
    impl_->context.poll();
}

bool WebSocketClient::connect(const std::string& url) {
    if (impl_->state != State::IDLE) return false;
    impl_->state = State::CONNECTING;
    if (!parse_ws_url(url, impl_->url)) {
        impl_->fail("not a WebSocket address");
        return false;
    }
    if (!impl_->url.secure && !is_loopback_host(impl_->url.host)) {
        impl_->fail("plain ws:// only to loopback");
        return false;
    }
    // Reading the system's authorities costs far more than a plain link: only for wss.
    if (impl_->url.secure) {
        error_code ec;
        if (impl_->settings.ca_file.empty()) impl_->tls.set_default_verify_paths(ec);
        else impl_->tls.load_verify_file(impl_->settings.ca_file, ec);
    }
    impl_->start();
    return true;
}

void WebSocketClient::poll() {
    if (impl_->context.stopped()) impl_->context.restart();
    impl_->context.poll();
}

bool WebSocketClient::next_event(WebSocketEvent& event) { return impl_->sink->next(event); }

bool WebSocketClient::send(std::span<const uint8_t> data, WebSocketDelivery delivery) {
    if (impl_->state != State::OPEN || !impl_->link) return false;
    auto link = impl_->link;
    return link->send(data, delivery);
}

void WebSocketClient::close() {
    if (impl_->state == State::OPEN) {
        impl_->state = State::CLOSING;
        auto link = impl_->link;
        link->request_close();
    } else if (impl_->state == State::CONNECTING) {
        impl_->state = State::CLOSING;
    } else if (impl_->state == State::IDLE) {
        impl_->state = State::CLOSED;
    }
}

WebSocketClient::State WebSocketClient::state() const { return impl_->state; }

std::string WebSocketClient::close_reason() const { return impl_->reason; }

}  // namespace plume
