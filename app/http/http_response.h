#pragma once

#include "common/json.h"
#include "http/http_headers.h"

namespace tolvex {

// An answer of the backend or of any other HTTP server.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    // Decoded: a JSON answer ("application/json" or "+json") as its JSON value (null when
    // empty), any other answer as a JSON string of its UTF-8 text.
    Json body;
};

}  // namespace tolvex
