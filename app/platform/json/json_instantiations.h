#pragma once

// The classes behind Json (json.h) are compiled once, in
// json_instantiations.cpp, instead of again in every translation unit that
// uses a document. The precompiled headers include this file, and each target
// that uses them links kestrova_json_instantiations. Member templates and
// inline functions are still instantiated where they are used.

#include <nlohmann/json.hpp>

#include <string>

// Not the mutable iterator: its conversions from the constant one only
// compile when asked for.
#define KESTROVA_JSON_CLASSES(instantiation)                                                                        \
    instantiation class nlohmann::basic_json<nlohmann::ordered_map>;                                                \
    instantiation struct nlohmann::ordered_map<std::string, nlohmann::ordered_json>;                                \
    instantiation class std::vector<nlohmann::ordered_json>;                                                        \
    instantiation class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;                                  \
    instantiation class nlohmann::detail::serializer<nlohmann::ordered_json>;                                       \
    instantiation class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;                              \
    instantiation class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;                     \
    instantiation class nlohmann::detail::lexer<nlohmann::ordered_json,                                             \
                                                nlohmann::detail::iterator_input_adapter<const char *>>;            \
    instantiation class nlohmann::detail::parser<nlohmann::ordered_json,                                            \
                                                 nlohmann::detail::iterator_input_adapter<const char *>>;           \
    instantiation class nlohmann::detail::lexer<                                                                    \
        nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;             \
    instantiation class nlohmann::detail::parser<                                                                   \
        nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

KESTROVA_JSON_CLASSES(extern template)
