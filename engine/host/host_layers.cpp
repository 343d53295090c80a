/*
 * Runs the installers of the engine's layers one after another, with no result to check. It also
 * joins layers: the object side receives its component factory and its data file classes from here
 * as arguments.
 */
#include "engine/host/host_layers.h"

#include "engine/com/com_map.h"
#include "engine/core/action/action_layer.h"
#include "engine/core/background/background_thread.h"
#include "engine/core/request_scopes/session_initializer_runner.h"
#include "engine/db/layer/database_layer.h"
#include "engine/funcs/files/xml_save_writer.h"
#include "engine/funcs/library/function_library.h"
#include "engine/host/data_file_classes.h"
#include "engine/objects/layer/cached_objects_layer.h"
#include "engine/pages/components/component_registry.h"
#include "engine/pages/layer/pages_layer.h"
#include "engine/pages/tags/install_tags.h"
#include "engine/script/script_host.h"

void InstallEngineHostLayers() {
  InstallDatabaseLayer();
  // Hands over the function's address, not a finished registry.
  InstallObjectCacheLayer(&ComponentRegistry::Make);
  // The span refers to a constant table with static storage, so it cannot dangle.
  InstallDataFileClasses(EngineDataFileClasses());
  InstallBackgroundThread();
  InstallActionLayer();
  InstallSessionInitializerRunner();
  InstallFunctionLibrary();
  InstallPagesLayer();
  InstallTags();
  InstallComCacheLayer();
  InstallXmlSaveWriter();
  InstallScriptHost();
}
