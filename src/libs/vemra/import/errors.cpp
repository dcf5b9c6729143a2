#include "libs/vemra/import/errors.h"

#include <array>
#include <utility>

namespace tolvo::vemra {
namespace {

struct ImporterForm {
    std::string_view prefix;
    VemraErrorCode code;
};

// One row per importer, in declaration order.
constexpr std::array<ImporterForm, 15> kForms{{
    {"markdown import: ", VemraErrorCode::Syntax},
    {"html import: ", VemraErrorCode::Syntax},
    {"rst import: ", VemraErrorCode::Syntax},
    {"djot import: ", VemraErrorCode::MissingResource},
    {"tei import: ", VemraErrorCode::MissingResource},
    {"org import: ", VemraErrorCode::MissingResource},
    {"bibtex import: ", VemraErrorCode::MissingResource},
    {"jats import: ", VemraErrorCode::MissingResource},
    {"docbook import: ", VemraErrorCode::MissingResource},
    {"usx import: ", VemraErrorCode::MissingResource},
    {"usfm import: ", VemraErrorCode::MissingResource},
    {"osis import: ", VemraErrorCode::MissingResource},
    {"dsl import: ", VemraErrorCode::MissingResource},
    {"fb2 import: ", VemraErrorCode::Syntax},
    {"docx import: ", VemraErrorCode::MissingResource},
}};

const ImporterForm& form_of(Importer importer) { return kForms[static_cast<std::size_t>(importer)]; }

}  // namespace

std::string_view import_prefix(Importer importer) { return form_of(importer).prefix; }

VemraError import_error(Importer importer, std::string detail) {
    const ImporterForm& form = form_of(importer);
    std::string text(form.prefix);
    text += detail;
    return vemra_error(VemraErrorKind::text(form.code, std::move(text)));
}

VemraError tei_import_error(std::string detail) { return import_error(Importer::Tei, std::move(detail)); }

VemraError html_import_error(std::string detail) { return import_error(Importer::Html, std::move(detail)); }

VemraError as_import_error(Importer importer, VemraError error) {
    const auto* text = std::get_if<std::string>(&error.kind.payload);
    if (text == nullptr) return error;
    for (Importer shared : {Importer::Tei, Importer::Html}) {
        const ImporterForm& form = form_of(shared);
        if (error.kind.code == form.code && text->starts_with(form.prefix))
            return import_error(importer, text->substr(form.prefix.size()));
    }
    return error;
}

}  // namespace tolvo::vemra
