#include "http_server.h"

#include <httplib.h>

#include <stdexcept>

#include "live_feed.h"
#include "status_page.h"

namespace vorlexd {

HttpServer::HttpServer(const std::string& listen, Sources sources)
    : server_(std::make_unique<httplib::Server>()), sources_(std::move(sources)) {
  const auto colon = listen.rfind(':');
  int port = -1;
  try {
    port = colon == std::string::npos ? -1 : std::stoi(listen.substr(colon + 1));
  } catch (const std::exception&) {
  }
  if (port < 0 || port > 65535) throw std::runtime_error("http: listen must be \"host:port\", not " + listen);
  const std::string host = listen.substr(0, colon);

  server_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(sources_.metrics(), "text/plain; version=0.0.4");
  });
  server_->Get("/status", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(sources_.status(), "application/json");
  });
  server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kStatusPage, "text/html; charset=utf-8");
  });
  server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    auto cursor = std::make_shared<std::uint64_t>(sources_.feed->Now());
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [this, cursor](std::size_t, httplib::DataSink& sink) {
          std::string line;
          if (!sources_.feed->Next(*cursor, line, 1000)) return false;  // the service ends
          const std::string chunk = line.empty() ? std::string(": keepalive\n\n") : line;
          return sink.write(chunk.data(), chunk.size());
        });
  });
  if (!server_->bind_to_port(host, port)) throw std::runtime_error("http: cannot listen on " + listen);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpServer::~HttpServer() {
  sources_.feed->Close();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vorlexd
