#include "plot/data/loading.h"

#include "platform/files.h"
#include "platform/process.h"
#include "plot/data/geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;

double reducedOnce(double degrees) {
    return degrees >= 360.0 ? degrees - 360.0 : degrees;
}

double compassDirectionOf(char letter) {
    switch (letter) {
    case 'N':
        return 0.0;
    case 'E':
        return 90.0;
    case 'S':
        return 180.0;
    default:
        return 270.0;
    }
}

// Of the two dip directions strike + 90 and strike - 90, the one the letter
// points to; the pole lies opposite.
double poleAzimuthOfStrike(double strike, char letter) {
    double azimuth = strike + 90.0;
    double modulo = std::fmod(azimuth, 360.0);
    if (modulo < 0.0)
        modulo += 360.0;
    double difference = std::fabs(modulo - compassDirectionOf(letter));
    if (difference > 180.0)
        difference = 360.0 - difference;
    if (difference < 90.0)
        azimuth += 180.0;
    return azimuth;
}

char sectorLetter(double dipDirection) {
    double modulo = std::fmod(dipDirection, 360.0);
    if (modulo < 0.0)
        modulo += 360.0;
    if (modulo <= 45.0 || modulo > 315.0)
        return 'N';
    if (modulo <= 135.0)
        return 'E';
    if (modulo <= 225.0)
        return 'S';
    return 'W';
}

// A dip gives its pole's plunge and a pole's plunge gives the dip by the
// same rule: 90 minus the angle, staying on its side of the horizontal.
double complementaryAngle(double angle) {
    return angle >= 0.0 ? 90.0 - angle : -90.0 - angle;
}

std::string where(const InputFile& file, long line) {
    return "reading " + file.path() + ", line " + std::to_string(line);
}

std::string shownLetter(char letter) {
    auto byte = static_cast<unsigned char>(letter);
    if (byte >= 32 && byte < 127)
        return "\"" + std::string(1, letter) + "\"";
    return "character " + std::to_string(byte);
}

void createPendingOutput(OutputFile& file, PendingOutput& pending, const std::string& name,
                         const InputFile& dataFile) {
    // The diagram's files are kept in the current directory.
    if (name.find('/') != std::string::npos)
        failWith("creating " + name, "a file of this directory is named without a path");
    std::string finalPath = findFileIgnoringCase(name).value_or(name);
    std::error_code error;
    if (std::filesystem::equivalent(finalPath, dataFile.path(), error))
        failWith("creating " + finalPath, "it is the data file being read");
    refuseReadOnlyFile(finalPath, "creating " + finalPath);
    std::string pattern = createTemporaryFileBeside(finalPath, "creating " + finalPath);
    pending.temporaryGuard.emplace(pattern);
    pending.finalPath = finalPath;
    file.create(pattern);
}

// Closes the file written under its temporary name and renames it over the
// file it replaces, keeping that file's permissions.
void putOutputInPlace(OutputFile& file, PendingOutput& pending) {
    if (!pending.temporaryGuard)
        return;
    file.close();
    putFileInPlace(pending.temporaryGuard->path(), pending.finalPath,
                   "replacing " + pending.finalPath);
    pending.temporaryGuard->release();
    pending.temporaryGuard.reset();
}

} // namespace

bool isDirectionLetter(char letter) {
    return letter == 'L' || letter == 'P' || letter == 'N' || letter == 'E' || letter == 'S' ||
           letter == 'W';
}

LoadedDirection directionOfDatum(const DataLine& datum, const std::string& dataHemisphere) {
    double azimuth = 0.0;
    double plunge = 0.0;
    if (datum.directionLetter == 'L') {
        azimuth = datum.firstAngle;
        plunge = datum.secondAngle;
    } else {
        azimuth = datum.directionLetter == 'P'
                      ? datum.firstAngle + 180.0
                      : poleAzimuthOfStrike(datum.firstAngle, datum.directionLetter);
        azimuth = reducedOnce(azimuth);
        // A negative dip of a "Both " file keeps its pole above the horizontal.
        plunge = complementaryAngle(datum.secondAngle);
    }
    int sense = 1;
    if (dataHemisphere == "Upper") {
        azimuth += 180.0;
        sense = -sense;
    }
    if (dataHemisphere == "Both " && plunge < 0.0) {
        plunge = std::fabs(plunge);
        azimuth += 180.0;
        sense = -sense;
    }
    azimuth = reducedOnce(azimuth);
    return {azimuth / degreesPerRadian, (90.0 - plunge) / degreesPerRadian, sense};
}

// The rotation works in the spherical triangle of the projection centre Z,
// the axis X and the datum P: P is carried round X by the angle, keeping its
// distance d from X, and read back as a colatitude and an azimuth relative
// to the axis.
void rotateDirection(double& azimuth, double& colatitude, int& sense,
                     const DiagramParameters& parameters) {
    const double axisAzimuth = parameters.rotationAzimuth;
    const double axisColatitude = parameters.rotationColatitude;
    const double angle = parameters.rotationAngle;
    constexpr double epsilon = 0.0001;

    if (azimuth == axisAzimuth && colatitude == axisColatitude)
        return;
    if (axisColatitude == 0.0) {
        azimuth += angle;
        if (azimuth >= twoPi)
            azimuth -= twoPi;
        if (azimuth < 0.0)
            azimuth += twoPi;
        return;
    }

    double relative = azimuth - axisAzimuth;
    if (relative < 0.0)
        relative += twoPi;

    // d = XP, and the position angle of P round X, from the arc that leaves
    // X away from Z.
    double distance = 0.0;
    double position = 0.0;
    if (relative < epsilon || twoPi - relative < epsilon) {
        distance = std::fabs(colatitude - axisColatitude);
        position = axisColatitude > colatitude ? pi : 0.0;
    } else if (std::fabs(relative - pi) < epsilon) {
        distance = colatitude + axisColatitude;
        position = pi;
    } else {
        double azimuthDifference = relative < pi ? relative : twoPi - relative;
        distance = angularDistance(colatitude, axisColatitude, azimuthDifference);
        // P on X itself (d rounded to 0) has no position angle; any will do,
        // and 0 keeps the angle formula away from 0 / 0.
        double atAxis =
            distance == 0.0 ? 0.0 : sphericalAngle(colatitude, axisColatitude, distance);
        position = relative <= pi ? pi - atAxis : pi + atAxis;
    }

    position += angle;
    if (position >= twoPi)
        position -= twoPi;
    if (position < 0.0)
        position += twoPi;

    double newColatitude = 0.0;
    double newRelative = 0.0;
    if (position == 0.0) {
        newColatitude = axisColatitude + distance;
        newRelative = 0.0;
    } else if (std::fabs(position - pi) < epsilon) {
        newColatitude = std::fabs(axisColatitude - distance);
        newRelative = distance > axisColatitude ? pi : 0.0;
    } else {
        double turn = std::fabs(pi - position);
        newColatitude = angularDistance(distance, axisColatitude, turn);
        newRelative =
            newColatitude == 0.0 ? 0.0 : sphericalAngle(distance, axisColatitude, newColatitude);
        if (position > pi)
            newRelative = twoPi - newRelative;
    }

    if (newColatitude > pi) {
        sense = -sense;
        newColatitude = twoPi - newColatitude;
        newRelative += pi;
        if (newRelative >= twoPi)
            newRelative -= twoPi;
    }
    // Above the horizontal: the opposite direction lies below it.
    if (newColatitude > pi / 2.0) {
        sense = -sense;
        newColatitude = pi - newColatitude;
        newRelative += pi;
        if (newRelative >= twoPi)
            newRelative -= twoPi;
    }
    azimuth = newRelative + axisAzimuth;
    if (azimuth >= twoPi)
        azimuth -= twoPi;
    colatitude = newColatitude;
}

DataLine rotatedDataLine(char directionLetter, char symbolLetter, const LoadedDirection& direction,
                         const std::string& plotHemisphere) {
    double plunge = 90.0 - direction.colatitude * degreesPerRadian;
    double azimuth = direction.azimuth * degreesPerRadian;
    // Turned-over directions of a "Both " plot point upwards again.
    if (plotHemisphere == "Both " && direction.sense < 0) {
        plunge = -plunge;
        azimuth = reducedOnce(azimuth + 180.0);
    }
    // A file headed "Upper" gets 180 added when it is read back.
    if (plotHemisphere == "Upper")
        azimuth = reducedOnce(azimuth + 180.0);

    DataLine line;
    line.symbolLetter = symbolLetter;
    if (directionLetter == 'L') {
        line.directionLetter = 'L';
        line.firstAngle = azimuth;
        line.secondAngle = plunge;
    } else if (directionLetter == 'P') {
        line.directionLetter = 'P';
        line.firstAngle = reducedOnce(azimuth + 180.0);
        line.secondAngle = complementaryAngle(plunge);
    } else {
        double strike = reducedOnce(azimuth + 90.0);
        line.directionLetter = sectorLetter(strike + 90.0);
        line.firstAngle = strike;
        line.secondAngle = complementaryAngle(plunge);
    }
    return line;
}

void openDiagramFiles(PlotContext& context) {
    const DiagramParameters& parameters = context.parameters;
    DiagramFiles& files = context.files;
    files.scratchFile.create(scratchFileName);
    files.dataFile.open(
        findFileIgnoringCase(parameters.dataFileName).value_or(parameters.dataFileName));
    if (parameters.writeMatrix == "Yes")
        createPendingOutput(files.matrixFile, files.matrixOutput, parameters.matrixFileName,
                            files.dataFile);
    if (parameters.saveRotated == "Yes")
        createPendingOutput(files.rotatedFile, files.rotatedOutput, parameters.rotatedFileName,
                            files.dataFile);
}

void loadOrientationData(PlotContext& context) {
    const DiagramParameters& parameters = context.parameters;
    DiagramFiles& files = context.files;
    LoadedData& data = context.data;
    data.sampleSize = 0;
    data.specialCount = 0;
    data.specialLeftOut = 0;

    HeaderLine header = readHeaderLine(files.dataFile, 80);
    checkDataFileHemisphere(context.console, header);
    data.dataHemisphere = header.hemisphere;
    data.headerMark = header.headerMark;
    data.header = header.header;

    const bool rotating = parameters.rotate == "Yes";
    const bool savingRotated = parameters.saveRotated == "Yes" && files.rotatedFile.isOpen();
    if (savingRotated)
        writeHeaderLine(files.rotatedFile,
                        {parameters.plotHemisphere, header.headerMark, header.header});

    while (!atEndOfData(files.dataFile)) {
        long line = files.dataFile.lineNumber();
        DataLineRead read = readCheckedDataLine(files.dataFile);
        const DataLine& datum = read.line;
        // A letter of no known direction would put the plane anywhere; the
        // line is to be mended instead.
        if (!isDirectionLetter(datum.directionLetter))
            failWith(where(files.dataFile, line),
                     shownLetter(datum.directionLetter) +
                         " is not a direction letter (L, P, N, E, S or W)");

        LoadedDirection direction = directionOfDatum(datum, data.dataHemisphere);
        if (!isStorableReal(direction.azimuth) || !isStorableReal(direction.colatitude))
            failWith(where(files.dataFile, line), "an angle too large to be a direction");
        if (rotating)
            rotateDirection(direction.azimuth, direction.colatitude, direction.sense, parameters);
        if (savingRotated)
            writeDataLine(files.rotatedFile,
                          rotatedDataLine(datum.directionLetter, datum.symbolLetter, direction,
                                          parameters.plotHemisphere),
                          7, 2, read.separator);
        if (parameters.plotHemisphere == "Upper")
            direction.azimuth += pi;

        if (datum.symbolLetter == 'N') {
            ++data.sampleSize;
            files.scratchFile.append({direction.azimuth, direction.colatitude,
                                      static_cast<std::int8_t>(direction.sense)});
        } else if (data.specialCount < maxSpecialData) {
            data.specialData[data.specialCount] = {direction.azimuth, direction.colatitude,
                                                   datum.symbolLetter,
                                                   static_cast<std::int16_t>(direction.sense)};
            ++data.specialCount;
        } else {
            ++data.specialLeftOut;
        }
    }
    files.scratchFile.rewind();
    // The rotated data are complete: in place now, so they stay even when
    // the diagram is not finished.
    putOutputInPlace(files.rotatedFile, files.rotatedOutput);
}

void completeMatrixFile(PlotContext& context) {
    putOutputInPlace(context.files.matrixFile, context.files.matrixOutput);
}

void releaseDiagramFiles(PlotContext& context) {
    DiagramFiles& files = context.files;
    files.dataFile.close();
    files.scratchFile.closeAndErase();
    putOutputInPlace(files.matrixFile, files.matrixOutput);
    putOutputInPlace(files.rotatedFile, files.rotatedOutput);
}

std::string specialDataLeftOutNotice(const LoadedData& data) {
    if (data.specialLeftOut <= 0)
        return "";
    return "More than " + std::to_string(maxSpecialData) +
           " special data: " + std::to_string(data.specialLeftOut) + " left out of this diagram.";
}
