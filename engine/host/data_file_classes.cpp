/*
 * Ties each class name to a function that reads one object of that class from a stream and to a
 * kind that sorts the object for the data file layer. The classes of kind kDropped use
 * CachedObject's own reader, as GCacheObj does, so their records are still consumed. The table is
 * a constant handed out as a span, so a new class needs a row here and nothing else in these
 * lines.
 */
#include "engine/host/data_file_classes.h"

#include "engine/objects/catalogues/error_catalogue.h"
#include "engine/objects/translation/translation_table.h"
#include "engine/objects/xmlmodels/xml_model.h"
#include "engine/pages/components/component_registry.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/rawfiles/graw_file.h"
#include "engine/pages/xmlfiles/gxml_file.h"

namespace {

// A class's reader as the table holds it.
template <auto ReadNew>
refptr<CachedObject> Read(std::istream& in) {
  // The temporary ReadNew returns lives to the end of the full expression, so the raw pointer is
  // still good while the new refptr is built from it. A null pointer stays null through the cast.
  return refptr<CachedObject>(dynamic_cast<CachedObject*>(ReadNew(in).get()));
}

constexpr DataFileClass kClasses[] = {
    {"GRawFile", Read<&GRawFile::ReadNew>, DataFileClass::kObject},
    {"GXMLFile", Read<&GXMLFile::ReadNew>, DataFileClass::kObject},
    {"GPageModel", Read<&GPageModel::ReadNew>, DataFileClass::kObject},
    {"XMLModel", Read<&XMLModel::ReadNew>, DataFileClass::kObject},
    {"GCacheObj", Read<&CachedObject::ReadNew>, DataFileClass::kObject},
    {"GCErrors", Read<&ErrorCatalogue::ReadNew>, DataFileClass::kErrors},
    {"GCTranslation", Read<&cached::GCTranslation::ReadNew>, DataFileClass::kTranslations},
    {"GCComponents", Read<&ComponentRegistry::ReadNew>, DataFileClass::kComponents},
    // Rebuilt at run time: their records are read and dropped.
    {"GCIdentity", Read<&CachedObject::ReadNew>, DataFileClass::kDropped},
    {"GCZulNode", Read<&CachedObject::ReadNew>, DataFileClass::kDropped},
    {"GCParam", Read<&CachedObject::ReadNew>, DataFileClass::kDropped},
    {"GCRights", Read<&CachedObject::ReadNew>, DataFileClass::kDropped},
    {"GCMutex", Read<&CachedObject::ReadNew>, DataFileClass::kDropped},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const DataFileClass> EngineDataFileClasses() { return kClasses; }
