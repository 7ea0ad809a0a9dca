// The service's HTTP side (cpp-httplib): /metrics for Prometheus, /status as JSON, / the status
// page and /events, the server-sent events that page follows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vorlexd {

class LiveFeed;

class HttpServer {
 public:
  struct Sources {
    std::function<std::string()> metrics, status;
    LiveFeed* feed;
  };
  // listen: "host:port"; throws std::runtime_error when it cannot listen there.
  HttpServer(const std::string& listen, Sources sources);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

 private:
  std::unique_ptr<httplib::Server> server_;
  Sources sources_;
  std::thread thread_;
};

}  // namespace vorlexd
