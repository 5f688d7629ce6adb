// The English catalogue built into rvxpack (english_catalog.ini, embedded when the tool is
// built): what build packs when a project has no Translations.ini, and what "rvxpack new"
// writes.
#pragma once

namespace builder {

extern const char* const kEnglishCatalog;

}  // namespace builder
