#pragma once
// The invoice files that submit's and validate's file arguments name.
#include <string>
#include <string_view>
#include <vector>

namespace service {

// What a directory given as a file argument stands for.
enum class DirectoryArgument {
  XmlFiles,  // its *.xml regular files, not those of its subdirectories
  AsGiven,   // itself, refused where it is read as an invoice
};

// The files the argument names, in order: on Windows its wildcards
// expanded (see platform/file_arguments.h), then each directory as
// `directories` says. Throws UsageError, naming the argument, for a
// pattern that matches nothing or a directory without any *.xml file.
std::vector<std::string> invoiceFilesOf(std::string_view command, const std::string& argument,
                                        DirectoryArgument directories);

}  // namespace service
