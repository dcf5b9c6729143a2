// The librdkafka functions the client calls, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load librdkafka.

#include <librdkafka/rdkafka.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kRdkafka{"librdkafka.so.1", "librdkafka1"};

}  // namespace

TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_conf_t*, rd_kafka_conf_new, (void), ())
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_conf_destroy, (rd_kafka_conf_t * conf), (conf))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_conf_res_t, rd_kafka_conf_set,
                    (rd_kafka_conf_t * conf, const char* name, const char* value, char* errstr, size_t errstr_size),
                    (conf, name, value, errstr, errstr_size))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_conf_set_opaque, (rd_kafka_conf_t * conf, void* opaque), (conf, opaque))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_conf_set_log_cb,
                    (rd_kafka_conf_t * conf, void (*log_cb)(const rd_kafka_t*, int, const char*, const char*)),
                    (conf, log_cb))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_conf_set_error_cb,
                    (rd_kafka_conf_t * conf, void (*error_cb)(rd_kafka_t*, int, const char*, void*)),
                    (conf, error_cb))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_t*, rd_kafka_new,
                    (rd_kafka_type_t type, rd_kafka_conf_t* conf, char* errstr, size_t errstr_size),
                    (type, conf, errstr, errstr_size))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_destroy, (rd_kafka_t * rk), (rk))
TOLVO_LAZY_FUNCTION(kRdkafka, int, rd_kafka_poll, (rd_kafka_t * rk, int timeout_ms), (rk, timeout_ms))
TOLVO_LAZY_FUNCTION(kRdkafka, const char*, rd_kafka_err2str, (rd_kafka_resp_err_t err), (err))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_resp_err_t, rd_kafka_metadata,
                    (rd_kafka_t * rk, int all_topics, rd_kafka_topic_t* only_rkt,
                     const struct rd_kafka_metadata** metadatap, int timeout_ms),
                    (rk, all_topics, only_rkt, metadatap, timeout_ms))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_metadata_destroy, (const struct rd_kafka_metadata* metadata), (metadata))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_topic_partition_list_t*, rd_kafka_topic_partition_list_new, (int size),
                    (size))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_topic_partition_list_destroy, (rd_kafka_topic_partition_list_t * list),
                    (list))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_topic_partition_t*, rd_kafka_topic_partition_list_add,
                    (rd_kafka_topic_partition_list_t * list, const char* topic, int32_t partition),
                    (list, topic, partition))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_resp_err_t, rd_kafka_offsets_for_times,
                    (rd_kafka_t * rk, rd_kafka_topic_partition_list_t* offsets, int timeout_ms),
                    (rk, offsets, timeout_ms))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_topic_t*, rd_kafka_topic_new,
                    (rd_kafka_t * rk, const char* topic, rd_kafka_topic_conf_t* conf), (rk, topic, conf))
TOLVO_LAZY_FUNCTION(kRdkafka, void, rd_kafka_topic_destroy, (rd_kafka_topic_t * rkt), (rkt))
TOLVO_LAZY_FUNCTION(kRdkafka, int, rd_kafka_consume_start, (rd_kafka_topic_t * rkt, int32_t partition, int64_t offset),
                    (rkt, partition, offset))
TOLVO_LAZY_FUNCTION(kRdkafka, int, rd_kafka_consume_stop, (rd_kafka_topic_t * rkt, int32_t partition),
                    (rkt, partition))
TOLVO_LAZY_FUNCTION(kRdkafka, int, rd_kafka_consume_callback,
                    (rd_kafka_topic_t * rkt, int32_t partition, int timeout_ms,
                     void (*consume_cb)(rd_kafka_message_t* rkmessage, void* commit_opaque), void* commit_opaque),
                    (rkt, partition, timeout_ms, consume_cb, commit_opaque))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_resp_err_t, rd_kafka_last_error, (void), ())
TOLVO_LAZY_FUNCTION(kRdkafka, const char*, rd_kafka_message_errstr, (const rd_kafka_message_t* rkmessage),
                    (rkmessage))
TOLVO_LAZY_FUNCTION(kRdkafka, int64_t, rd_kafka_message_timestamp,
                    (const rd_kafka_message_t* rkmessage, rd_kafka_timestamp_type_t* tstype), (rkmessage, tstype))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_resp_err_t, rd_kafka_message_headers,
                    (const rd_kafka_message_t* rkmessage, rd_kafka_headers_t** hdrsp), (rkmessage, hdrsp))
TOLVO_LAZY_FUNCTION(kRdkafka, rd_kafka_resp_err_t, rd_kafka_header_get_all,
                    (const rd_kafka_headers_t* hdrs, size_t idx, const char** namep, const void** valuep,
                     size_t* sizep),
                    (hdrs, idx, namep, valuep, sizep))
