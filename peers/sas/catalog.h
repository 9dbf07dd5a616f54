// peers/sas/catalog.h -- format catalogs: the user formats of a library kept in a file
// "<catalog>.sas7bcat" in the library's folder (FORMATS when no catalog is named), so that a later
// session, and the format-metadata tasks, find them again.
//
// The file is the stand-in's own text format, not SAS's (README.md, "Format catalogs"); a catalog
// file of another kind is reported as such and left alone.
#ifndef TESSEL_SAS_CATALOG_H
#define TESSEL_SAS_CATALOG_H

#include <map>
#include <string>

#include "sas/session.h"

namespace sas {

// The catalog file of a library folder ("formats" -> "<folder>\formats.sas7bcat").
std::string catalogPath(const std::string &folder, const std::string &catalog);
bool catalogExists(const std::string &folder, const std::string &catalog);

// Reads every format of the catalog into *formats (by name, "$" first for a character format).
// false with SAS-like reason: no such catalog, or a file this stand-in did not write or that is
// damaged.
bool readFormatCatalog(const std::string &folder, const std::string &catalog, std::map<std::string, UserFormat> *formats,
                       std::string *why);
// Writes the catalog afresh with these formats (through a temporary file renamed over it).
bool writeFormatCatalog(const std::string &folder, const std::string &catalog,
                        const std::map<std::string, UserFormat> &formats, std::string *why);

// Loads the formats of library lib's catalog into the session (those the session already holds for
// lib stay as they are: it made them last). false with the reason when the catalog is there but
// cannot be read; true when there is no catalog.
bool loadCatalogFormats(Session &session, const std::string &lib, const std::string &catalog, std::string *why);
// The same for every library FMTSEARCH names (and WORK and LIBRARY), each with its catalog
// (FORMATS when the entry names none); a catalog that cannot be read is skipped.
void loadSearchedCatalogs(Session &session);

}  // namespace sas

#endif
