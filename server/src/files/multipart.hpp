#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo::files {

struct FormPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string_view data;  // points into the request body
};

// The boundary parameter of a multipart/form-data content type.
std::optional<std::string> boundaryOf(std::string_view contentType);

// nullopt when the body is not a well-formed multipart form.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace lumo::files
