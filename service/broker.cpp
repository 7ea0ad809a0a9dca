#include "broker.h"

#include <mqtt_protocol.h>

#include <mutex>
#include <stdexcept>

#include "key_files.h"

namespace vorlexd {

namespace {

std::once_flag library_init;

void Check(int rc, const std::string& what) {
  if (rc != MOSQ_ERR_SUCCESS) throw std::runtime_error("broker: " + what + ": " + mosquitto_strerror(rc));
}

}  // namespace

Broker::Broker(const BrokerConfig& config, std::string will_topic, std::string will_payload,
               std::string password, Handlers handlers)
    : config_(config), handlers_(std::move(handlers)) {
  std::call_once(library_init, [] { mosquitto_lib_init(); });
  mosq_ = mosquitto_new(config_.client_id.c_str(), true, this);
  if (!mosq_) throw std::runtime_error("broker: out of memory");
  try {
    Check(mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5), "MQTT 5");
    Check(mosquitto_will_set_v5(mosq_, will_topic.c_str(), static_cast<int>(will_payload.size()),
                                will_payload.data(), 1, true, nullptr),
          "last will");
    if (!config_.username.empty())
      Check(mosquitto_username_pw_set(mosq_, config_.username.c_str(),
                                      password.empty() ? nullptr : password.c_str()),
            "user name");
    if (!config_.tls.ca_file.empty())
      Check(mosquitto_tls_set(mosq_, config_.tls.ca_file.c_str(), nullptr,
                              config_.tls.cert_file.empty() ? nullptr : config_.tls.cert_file.c_str(),
                              config_.tls.key_file.empty() ? nullptr : config_.tls.key_file.c_str(), nullptr),
            "TLS files");
  } catch (...) {
    Wipe(password.data(), password.size());
    mosquitto_destroy(mosq_);
    throw;
  }
  Wipe(password.data(), password.size());
  mosquitto_connect_v5_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_v5_callback_set(mosq_, OnDisconnect);
  mosquitto_publish_v5_callback_set(mosq_, OnPublish);
  mosquitto_message_v5_callback_set(mosq_, OnMessage);
  mosquitto_reconnect_delay_set(mosq_, 1, 5, false);
}

Broker::~Broker() {
  if (looping_) {
    mosquitto_disconnect_v5(mosq_, 0, nullptr);
    mosquitto_loop_stop(mosq_, true);
  }
  mosquitto_destroy(mosq_);
}

void Broker::Start() {
  // connect_async leaves the first attempt to the network thread: a broker away at start is
  // tried again like one lost later.
  const int rc =
      mosquitto_connect_bind_async(mosq_, config_.host.c_str(), config_.port, config_.keepalive, nullptr);
  if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_NO_CONN) Check(rc, "connect");
  Check(mosquitto_loop_start(mosq_), "network thread");
  looping_ = true;
}

void Broker::Subscribe(const std::string& pattern) {
  mosquitto_subscribe_v5(mosq_, nullptr, pattern.c_str(), 1, 0, nullptr);
}

bool Broker::Publish(const std::string& topic, const std::string& payload, bool retain, int* mid) {
  return mosquitto_publish_v5(mosq_, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                              retain, nullptr) == MOSQ_ERR_SUCCESS;
}

bool Broker::Reply(const Request& to, const std::string& payload) {
  mosquitto_property* props = nullptr;
  if (!to.correlation.empty() &&
      mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, to.correlation.data(),
                                    static_cast<uint16_t>(to.correlation.size())) != MOSQ_ERR_SUCCESS)
    return false;
  const int rc = mosquitto_publish_v5(mosq_, nullptr, to.response_topic.c_str(),
                                      static_cast<int>(payload.size()), payload.data(), 1, false, props);
  mosquitto_property_free_all(&props);
  return rc == MOSQ_ERR_SUCCESS;
}

void Broker::Stop(const std::string& topic, const std::string& payload) {
  if (!looping_) return;
  int mid = 0;
  Publish(topic, payload, true, &mid);
  // The message goes out before the disconnect: the network thread sends in order.
  mosquitto_disconnect_v5(mosq_, 0, nullptr);
  mosquitto_loop_stop(mosq_, false);
  looping_ = false;
}

void Broker::OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
  auto* b = static_cast<Broker*>(self);
  if (rc == 0 && b->handlers_.connected) b->handlers_.connected();
}

void Broker::OnDisconnect(mosquitto*, void* self, int, const mosquitto_property*) {
  auto* b = static_cast<Broker*>(self);
  if (b->handlers_.disconnected) b->handlers_.disconnected();
}

void Broker::OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
  auto* b = static_cast<Broker*>(self);
  // A refusal (reason >= 0x80, an ACL say) is no acknowledgement: the event stays stored.
  if (reason < 0x80 && b->handlers_.acknowledged) b->handlers_.acknowledged(mid);
}

void Broker::OnMessage(mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property* props) {
  auto* b = static_cast<Broker*>(self);
  Request r;
  r.topic = m->topic ? m->topic : "";
  if (m->payload && m->payloadlen > 0)
    r.payload.assign(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen));
  char* response = nullptr;
  if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &response, false)) {
    r.response_topic = response;
    free(response);
  }
  void* data = nullptr;
  uint16_t length = 0;
  if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
    r.correlation.assign(static_cast<const char*>(data), length);
    free(data);
  }
  if (b->handlers_.request) b->handlers_.request(r);
}

}  // namespace vorlexd
