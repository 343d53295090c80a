/*
 * Connects the core's COM cache interface to the process-wide ComMap, forwarding display and flush
 * to it.
 */
#include "engine/com/com_map.h"
#include "engine/core/comlayer/com_cache_layer.h"
#include "platform/adsi/adsi.h"
#include "platform/msxml/msxml_classes.h"

namespace {

class ApplicationComCache final : public ComCacheLayer {
 public:
  GStr DisplayCOMCache() override { return ApplicationComMap().DisplayCOMCache(); }
  void FlushCOMEntities() override { ApplicationComMap().FlushCOMEntities(); }
  void ProbeMSXML(const GStr& source_directory) override {
    RegisterMsxmlClasses();
    SetXmlReadRoot(source_directory.c_str());
    // The first look-up also settles the MSXML version, which the second reuses; both classes are
    // then cached.
    ApplicationComMap().FindMSXMLClass("FreeThreadedDOMDocument");
    ApplicationComMap().FindMSXMLClass("XSLTemplate");
  }
};

}  // namespace

void InstallComCacheLayer() {
  // Present from the start, as Windows has it: com::loadtypelib finds it too.
  RegisterAdsiTypeLibrary();
  // Static, because the installed pointer must stay valid after this function returns.
  static ApplicationComCache layer;
  InstallComCache(&layer);
}
