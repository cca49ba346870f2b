/*
 * Builds a JSON array of fake node-list entries with every field the backend sends, with values
 * that vary by index so that no two entries are alike.
 */
#include "support/node_list_answer.h"

#include <string>

namespace tolvex::test {

Json nodeListEntries(std::size_t count) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back({{"id", 100000 + i},
                        {"name", "Zürich Node " + std::to_string(i)},
                        {"connAddress", "node" + std::to_string(i) + ".edge.example.net"},
                        {"connPort", 443 + i % 1000},
                        {"connSni", "sni" + std::to_string(i) + ".example"},
                        {"middle_delay", i % 50},
                        {"delay", 20 + i % 300},
                        {"area", "DE"},
                        {"desc", "Premium line " + std::to_string(i % 40)},
                        {"portrait", "https://cdn.example.net/flags/DE.png"},
                        {"level", i % 2},
                        {"pingValue", 10000},
                        {"type", "vless"},
                        {"protocolType", nullptr}});
    }
    return list;
}

}  // namespace tolvex::test
