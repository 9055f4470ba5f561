// Making a model with its own environment, and giving both their handles.
#pragma once

#include "api/objects.hpp"

namespace qvx {

// A model whose environment copies `env`'s parameters and shares its log.
// It has no handle until it is published.
inline std::shared_ptr<Model> make_model(Environment& env) {
  auto model = std::make_shared<Model>();
  auto own = std::make_shared<Environment>();
  {
    std::lock_guard<std::mutex> lock(env.mutex);
    own->params = env.params;
  }
  own->log = env.log;
  own->owned_by_model = true;
  model->env = std::move(own);
  return model;
}

inline QVXmodel publish_model(std::shared_ptr<Model> model) {
  model->env_handle = Registry::instance().add(model->env);
  return Registry::instance().add(std::move(model));
}

}  // namespace qvx
