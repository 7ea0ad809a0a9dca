// The service's one MQTT 5 connection (libmosquitto, its own network thread): reconnects by
// itself, carries the last will, and hands acknowledgements and requests to the service.
#pragma once

#include <mosquitto.h>

#include <functional>
#include <string>

#include "config.h"

namespace vorlexd {

struct Request {
  std::string topic, payload, response_topic, correlation;
};

class Broker {
 public:
  struct Handlers {
    std::function<void()> connected;  // on the network thread, after every (re)connect
    std::function<void()> disconnected;
    std::function<void(int mid)> acknowledged;  // the PUBACK of a QoS 1 message
    std::function<void(const Request&)> request;
  };

  // password: read from the configured file by the caller; wiped once handed to libmosquitto.
  Broker(const BrokerConfig& config, std::string will_topic, std::string will_payload, std::string password,
         Handlers handlers);
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  void Start();  // connects in the background; throws std::runtime_error on a bad setting
  void Subscribe(const std::string& pattern);
  // QoS 1; false when libmosquitto refused it at once (not connected). mid: the message's id.
  bool Publish(const std::string& topic, const std::string& payload, bool retain, int* mid = nullptr);
  bool Reply(const Request& to, const std::string& payload);
  // Publishes the payload as the will would and disconnects (a clean end).
  void Stop(const std::string& topic, const std::string& payload);

 private:
  static void OnConnect(mosquitto*, void*, int, int, const mosquitto_property*);
  static void OnDisconnect(mosquitto*, void*, int, const mosquitto_property*);
  static void OnPublish(mosquitto*, void*, int, int, const mosquitto_property*);
  static void OnMessage(mosquitto*, void*, const mosquitto_message*, const mosquitto_property*);

  BrokerConfig config_;
  Handlers handlers_;
  mosquitto* mosq_ = nullptr;
  bool looping_ = false;
};

}  // namespace vorlexd
