// An output stream with a chain of filters (gzip compression) in front of its
// file sink, for the per-iteration files the run object keeps open across
// the MCMC loop. Only the files that attach or write to these streams include
// this header, so the Boost stream headers stay out of the rest.
#pragma once

#include <boost/iostreams/filtering_stream.hpp>

struct filtered_output : boost::iostreams::filtering_ostream {};
