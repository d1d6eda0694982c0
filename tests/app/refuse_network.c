/* Preloaded into the program by a test: the network library's start fails, as it does on a
 * machine whose SSL or resolver set-up is broken. */
#include <curl/curl.h>

CURLcode curl_global_init(long flags) {
    (void)flags;
    return CURLE_FAILED_INIT;
}
