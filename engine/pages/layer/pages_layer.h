// The pages layer: what the engine core asks of pages (the pages seam,
// engine/core/pagelayer), answered by the page parts. Expanding a text is
// the values' ExpandVariables; an error goes to the handler its page part
// registered. A request path opens a UrlResource (engine/pages/serving).
#pragma once

// Installs the layer for the whole process; call at start-up.
void InstallPagesLayer();
