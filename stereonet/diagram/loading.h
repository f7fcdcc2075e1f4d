#pragma once

#include "stereonet/core/records.h"
#include "apps/orivex/plot_context.h"
#include "stereonet/formats/orx_format.h"

#include <string>

// A datum turned into a direction of the lower hemisphere, in radians; a
// sense of -1 means it was turned over to get there.
struct LoadedDirection {
    double azimuth = 0.0;
    double colatitude = 0.0;
    int sense = 1;
};

// Whether the letter names a line ("L") or a plane ("P", "N", "E", "S", "W").
bool isDirectionLetter(char letter);

// A data line as a direction: a line as it is, a plane as its pole, turned
// over into the lower hemisphere by the data file's hemisphere word. The
// direction letter must be one of isDirectionLetter.
LoadedDirection directionOfDatum(const DataLine& datum, const std::string& dataHemisphere);

// Turns the direction about the axis (rotationAzimuth, rotationColatitude)
// by rotationAngle, all radians, as prepareDiagramGeometry leaves them. A
// positive angle increases the azimuth when the axis is vertical. A result
// above the horizontal is turned over and its sense reversed.
void rotateDirection(double& azimuth, double& colatitude, int& sense,
                     const DiagramParameters& parameters);

// The line of the rotated-data file for a datum of the given letter at the
// given direction, in degrees: a line by its azimuth and plunge, a "P" plane
// by its dip azimuth and dip, a plane given by strike with the letter of its
// dip direction's sector. Read back, it gives the same direction.
DataLine rotatedDataLine(char directionLetter, char symbolLetter, const LoadedDirection& direction,
                         const std::string& plotHemisphere);

// Creates the scratch record file, opens the data file and creates the
// matrix and rotated-data files when they are asked for.
void openDiagramFiles(PlotContext& context);
// Reads the whole data file: ordinary data to the scratch record file
// (rewound at the end), special data to the table, the counts and header
// fields to context.data, the rotated data to their file.
void loadOrientationData(PlotContext& context);
// Closes the matrix file and puts it in place under its name, once its
// writer is done: so it stays even when the diagram is not finished.
void completeMatrixFile(PlotContext& context);
// The end of every diagram: closes the data file, closes and erases the
// scratch record file, puts the matrix and rotated-data files in place.
void releaseDiagramFiles(PlotContext& context);

// The closing screen's line about special data past the table's room, or
// an empty text when none was left out.
std::string specialDataLeftOutNotice(const LoadedData& data);
