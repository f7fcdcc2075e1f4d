#include "apps/orivex/batch_pipeline.h"

std::vector<std::string> plotDiagramFile(const BatchPlot&) {
    return {};
}
